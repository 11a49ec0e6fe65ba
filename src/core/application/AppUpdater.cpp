#include "core/application/AppUpdater.h"

#include "core/runtime/BuildInfo.h"
#include "core/runtime/MainLoop.h"
#include "platform/UpdateFramework.h"

namespace mivora {

AppUpdater::AppUpdater(std::shared_ptr<UpdateFramework> framework, MainLoop& mainLoop)
    : framework_(std::move(framework)), mainLoop_(mainLoop) {}

AppUpdater::~AppUpdater() = default;

void AppUpdater::start() {
  if (started_ || !framework_->canUpdate()) return;
  started_ = true;
  std::weak_ptr<int> life = life_;
  auto onMain = [this, life](std::function<void()> change) {
    mainLoop_.post([life, change = std::move(change)] {
      if (!life.expired()) change();
    });
  };
  UpdateFramework::Reports reports;
  reports.willHandleShowingUpdate = [this, onMain](const std::string& version, bool showsItself,
                                                   bool userInitiated) {
    // A background find that the framework does not show waits in the status menu instead.
    if (showsItself || userInitiated) return;
    onMain([this, version] { setAvailableVersion(version); });
  };
  reports.didGiveUserAttention = [this, onMain] {
    onMain([this] { setAvailableVersion(std::nullopt); });
  };
  reports.willFinishUpdateSession = [this, onMain] {
    onMain([this] { setAvailableVersion(std::nullopt); });
  };
  framework_->start(std::move(reports));
}

std::string AppUpdater::currentVersion() {
  return build::kVersion.empty() ? std::string("—") : std::string(build::kVersion);
}

bool AppUpdater::automaticallyChecks() const {
  return started_ && framework_->automaticallyChecks();
}

void AppUpdater::setAutomaticallyChecks(bool value) {
  if (started_) framework_->setAutomaticallyChecks(value);
}

void AppUpdater::checkForUpdates() {
  if (started_) framework_->checkForUpdates();
}

void AppUpdater::setAvailableVersion(std::optional<std::string> version) {
  if (version == availableVersion_) return;
  availableVersion_ = std::move(version);
  for (const auto& observer : observers_) observer();
}

}  // namespace mivora
