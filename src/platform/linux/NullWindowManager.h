#pragma once

#include "platform/WindowManager.h"

namespace mivora {

// The window manager of a session without a reachable window system: no windows.
class NullWindowManager final : public WindowManager {
 public:
  std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
  std::vector<RunningApplication> runningApplications() const override { return {}; }
  std::vector<RegularApplication> regularApplications() const override { return {}; }
  std::vector<DesktopWindow> windows() const override { return {}; }
  bool isRunning(const std::string&) const override { return false; }
  bool activate(const std::string&) override { return false; }
  bool hide(const std::string&) override { return false; }
  bool quit(const std::string&) override { return false; }
  bool raiseWindow(const std::string&, const std::string&) override { return false; }
};

}  // namespace mivora
