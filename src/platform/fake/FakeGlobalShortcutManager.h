#pragma once

#include <optional>
#include <utility>

#include "platform/GlobalShortcutManager.h"

namespace mivora {

// A hot key a test presses by hand. It remembers the registered combination; a combination
// marked as refused fails to register and leaves none registered. Main thread only.
class FakeGlobalShortcutManager final : public GlobalShortcutManager {
 public:
  struct Combination {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    bool operator==(const Combination&) const = default;
  };

  void registerShortcut(std::function<void()> onTrigger, std::uint32_t keyCode,
                        std::uint32_t modifiers) override {
    onTrigger_ = std::move(onTrigger);
    registerCombination({keyCode, modifiers});
  }
  void updateShortcut(std::uint32_t keyCode, std::uint32_t modifiers) override {
    registerCombination({keyCode, modifiers});
  }
  void unregister() override {
    registered_.reset();
    onTrigger_ = nullptr;
  }
  std::uint32_t lastTriggerTime() const override { return lastTriggerTime_; }
  bool isRegistered() const override { return registered_.has_value(); }
  bool isTakenByAnotherProgram() const override { return taken_; }

  // Presses the registered combination at the time stamp; nothing happens when none is.
  void press(std::uint32_t timestamp = 1) {
    if (!registered_ || !onTrigger_) return;
    lastTriggerTime_ = timestamp;
    const auto onTrigger = onTrigger_;
    onTrigger();
  }
  std::optional<Combination> registered() const { return registered_; }
  void refuse(std::optional<Combination> combination) { refused_ = combination; }

 private:
  void registerCombination(Combination combination) {
    registered_.reset();
    taken_ = combination == refused_;
    if (!taken_) registered_ = combination;
  }

  std::function<void()> onTrigger_;
  std::optional<Combination> registered_;
  std::optional<Combination> refused_;
  std::uint32_t lastTriggerTime_ = 0;
  bool taken_ = false;
};

}  // namespace mivora
