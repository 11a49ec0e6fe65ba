#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

class MainLoop;
class UpdateFramework;

// The application's one contact with self-updating: starts the framework when this copy can
// update, passes the user's two controls through and turns the framework's reports into
// `availableVersion`, the update the status menu offers. Main thread; the framework's reports
// are moved there.
class AppUpdater {
 public:
  AppUpdater(std::shared_ptr<UpdateFramework> framework, MainLoop& mainLoop);
  ~AppUpdater();
  AppUpdater(const AppUpdater&) = delete;
  AppUpdater& operator=(const AppUpdater&) = delete;

  // Starts the framework once, when this copy can update.
  void start();
  // Whether the framework was started ("Check for Updates…" shows only then).
  bool isAvailable() const { return started_; }
  // An update found by a background check and not shown yet.
  const std::optional<std::string>& availableVersion() const { return availableVersion_; }
  // Hears of every change of `availableVersion` (equal writes are not changes).
  void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

  // The running version.
  static std::string currentVersion();

  bool automaticallyChecks() const;
  void setAutomaticallyChecks(bool value);
  // The user's "Check for Updates…"; does nothing without a started framework.
  void checkForUpdates();

 private:
  void setAvailableVersion(std::optional<std::string> version);

  std::shared_ptr<UpdateFramework> framework_;
  MainLoop& mainLoop_;
  bool started_ = false;
  std::optional<std::string> availableVersion_;
  std::vector<std::function<void()>> observers_;
  // Released in the destructor; reports moved to the main thread test it first.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace mivora
