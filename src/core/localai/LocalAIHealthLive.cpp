#include "core/localai/LocalAIHealth.h"
#include "core/localai/PlatformSupport.h"
#include "core/model/UserSettings.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {

// Until the model installers and the runtime manager are connected: the switch is read, and
// Local AI counts as unsupported (no manifest lists a model yet).
LocalAIHealth::Checks LocalAIHealth::Checks::live() {
  Checks checks;
  checks.isEnabled = [] { return UserSettings::shared()->vizaAssistanceEnabled(); };
  checks.isSupported = [] {
    return PlatformSupport::isSupported(PlatformSupport::machine(), false,
                                        PlatformSupport::isForcedOff());
  };
  checks.isInstalled = [] { return LocalAIHealth::isInstalled(); };
  checks.loadAndVerify = [] { return LocalAIHealth::loadAndVerify(); };
  return checks;
}

std::shared_ptr<LocalAIHealth> LocalAIHealth::shared(MainLoop& mainLoop) {
  static const std::shared_ptr<LocalAIHealth> health = make(
      mainLoop, [](std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); },
      Checks::live());
  return health;
}

LocalAIStatus LocalAIHealth::loadAndVerify() {
  return LocalAIStatus::notWorking(std::string(kDidNotStart));
}

bool LocalAIHealth::isInstalled() { return false; }

}  // namespace mivora
