#pragma once

#include <memory>
#include <mutex>

#include "platform/FrontmostApp.h"
#include "platform/WindowManager.h"

namespace mivora {

// The frontmost application as the window manager tells it, the launcher's own windows left
// out.
class WindowManagerFrontmostApp final : public FrontmostApp {
 public:
  // `windows`: the shared window manager when not given.
  explicit WindowManagerFrontmostApp(std::shared_ptr<const WindowManager> windows = nullptr)
      : windows_(std::move(windows)) {}

  Context current() const override;
  std::optional<FrontWindow> frontWindow() const override;
  void rememberBeforeLauncherShows() override;

  // Whether the application is this program (its windows' class, or its desktop entry).
  static bool isLauncher(const RunningApplication& application);

 private:
  std::optional<RunningApplication> focused() const;

  std::shared_ptr<const WindowManager> windows_;
  mutable std::mutex mutex_;
  Context beforeLauncher_;  // guarded by mutex_
};

}  // namespace mivora
