#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ProcessWide.h"

namespace mivora {

class UpdateFramework;
template <>
std::shared_ptr<UpdateFramework> platformDefault<UpdateFramework>();

// The self-update machinery behind the application's updater. On Linux the package manager
// updates the program, so the shared framework is the null one: this copy cannot update.
// Main thread, except the reports, which may come from any thread.
class UpdateFramework {
 public:
  // What the framework reports about an update it found.
  struct Reports {
    // An update was found; `showsItself`: the framework brings up its own window for it;
    // `userInitiated`: the check was the user's.
    std::function<void(const std::string& displayVersion, bool showsItself, bool userInitiated)>
        willHandleShowingUpdate;
    // The user looked at the update in the framework's window.
    std::function<void()> didGiveUserAttention;
    // The update cycle is ending.
    std::function<void()> willFinishUpdateSession;
  };

  virtual ~UpdateFramework() = default;

  // Whether this copy of the program can update itself (it names an update feed).
  virtual bool canUpdate() const = 0;
  // Starts the updater; reports arrive through `reports` from then on.
  virtual void start(Reports reports) = 0;
  virtual void checkForUpdates() = 0;
  virtual bool automaticallyChecks() const = 0;
  virtual void setAutomaticallyChecks(bool value) = 0;

  static std::shared_ptr<UpdateFramework> shared() { return ProcessWide<UpdateFramework>::shared(); }
  static void setShared(std::shared_ptr<UpdateFramework> framework) {
    ProcessWide<UpdateFramework>::setShared(std::move(framework));
  }
};

// No self-update: the package manager updates the program.
class NoUpdateFramework final : public UpdateFramework {
 public:
  bool canUpdate() const override { return false; }
  void start(Reports) override {}
  void checkForUpdates() override {}
  bool automaticallyChecks() const override { return false; }
  void setAutomaticallyChecks(bool) override {}
};

}  // namespace mivora
