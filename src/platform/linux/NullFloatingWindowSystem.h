#pragma once

#include "platform/FloatingWindowSystem.h"

namespace mivora {

// The window system of a session without a reachable X display: every request does nothing.
class NullFloatingWindowSystem final : public FloatingWindowSystem {
 public:
  void makeFloatingPanel(std::uint32_t) override {}
  void activate(std::uint32_t, std::uint32_t) override {}
  bool hasLostFocusSinceActivation(std::uint32_t) override { return false; }
  bool hasCompositor() const override { return false; }
  void setBlurBehind(std::uint32_t, int, int, int, int, int) override {}
};

}  // namespace mivora
