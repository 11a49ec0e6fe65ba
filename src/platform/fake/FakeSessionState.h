#pragma once

#include <atomic>

#include "platform/SessionState.h"

namespace mivora {

// Answers with what the test set: unlocked, no power saving, no secure input at first.
class FakeSessionState final : public SessionState {
 public:
  bool isLocked() const override { return locked_; }
  bool isLowPowerMode() const override { return lowPower_; }
  bool isSecureInputOn() const override { return secureInput_; }

  void setLocked(bool value) { locked_ = value; }
  void setLowPowerMode(bool value) { lowPower_ = value; }
  void setSecureInputOn(bool value) { secureInput_ = value; }

 private:
  std::atomic<bool> locked_ = false;
  std::atomic<bool> lowPower_ = false;
  std::atomic<bool> secureInput_ = false;
};

}  // namespace mivora
