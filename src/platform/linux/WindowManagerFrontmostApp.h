#pragma once

#include <memory>

#include "platform/FrontmostApp.h"
#include "platform/WindowManager.h"

namespace mivora {

// The frontmost application as the window manager tells it.
class WindowManagerFrontmostApp final : public FrontmostApp {
 public:
  // `windows`: the shared window manager when not given.
  explicit WindowManagerFrontmostApp(std::shared_ptr<const WindowManager> windows = nullptr)
      : windows_(std::move(windows)) {}

  Context current() const override {
    const auto windows = windows_ ? windows_ : WindowManager::shared();
    const auto application = windows->frontmostApplication();
    if (!application) return {};
    return {.appName = application->name, .bundleId = application->id};
  }

 private:
  std::shared_ptr<const WindowManager> windows_;
};

}  // namespace mivora
