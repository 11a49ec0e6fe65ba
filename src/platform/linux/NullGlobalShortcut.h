#pragma once

#include <ostream>

#include "platform/GlobalShortcutManager.h"

namespace mivora {

// The hot key of a session without a reachable X display: nothing is registered, and the
// registration says so in one line on `out`.
class NullGlobalShortcut final : public GlobalShortcutManager {
 public:
  explicit NullGlobalShortcut(std::ostream& out) : out_(out) {}

  void registerShortcut(std::function<void()>, std::uint32_t, std::uint32_t) override {
    out_ << "Global hot key unavailable: no X display" << std::endl;
  }
  void updateShortcut(std::uint32_t, std::uint32_t) override {}
  void unregister() override {}
  bool isRegistered() const override { return false; }
  bool isTakenByAnotherProgram() const override { return false; }
  std::uint32_t lastTriggerTime() const override { return 0; }

 private:
  std::ostream& out_;
};

}  // namespace mivora
