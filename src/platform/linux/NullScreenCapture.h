#pragma once

#include "platform/ScreenCapture.h"

namespace mivora {

// Without a reachable X display (or under Wayland): no access, no windows, no pictures.
class NullScreenCapture final : public ScreenCapture {
 public:
  bool hasAccess() const override { return false; }
  std::vector<OnScreenWindow> onScreenWindows() const override { return {}; }
  WindowScreenshot screenshot(std::uint32_t) const override {
    return {std::nullopt, "no X display"};
  }
};

}  // namespace mivora
