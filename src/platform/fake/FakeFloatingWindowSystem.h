#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/FloatingWindowSystem.h"

namespace mivora {

// A window system that logs the requests made of it ("float 42", "activate 42 at 1000",
// "blur 42: 0,0 680x64 r16") and has a compositor when the test says so. Main thread only.
class FakeFloatingWindowSystem final : public FloatingWindowSystem {
 public:
  void makeFloatingPanel(std::uint32_t windowId) override {
    requests_.push_back("float " + std::to_string(windowId));
  }
  void activate(std::uint32_t windowId, std::uint32_t timestamp) override {
    requests_.push_back("activate " + std::to_string(windowId) + " at " +
                        std::to_string(timestamp));
  }
  bool hasLostFocusSinceActivation(std::uint32_t) override { return lostFocus_; }
  bool hasCompositor() const override { return hasCompositor_; }
  void setBlurBehind(std::uint32_t windowId, int x, int y, int width, int height,
                     int cornerRadius) override {
    requests_.push_back("blur " + std::to_string(windowId) + ": " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(width) + "x" +
                        std::to_string(height) + " r" + std::to_string(cornerRadius));
  }

  void setHasCompositor(bool hasCompositor) { hasCompositor_ = hasCompositor; }
  void setLostFocus(bool lostFocus) { lostFocus_ = lostFocus; }
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  bool hasCompositor_ = false;
  bool lostFocus_ = false;
  std::vector<std::string> requests_;
};

}  // namespace mivora
