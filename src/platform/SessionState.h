#pragma once

#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class SessionState;
template <>
std::shared_ptr<SessionState> platformDefault<SessionState>();

// What the user's login session says about looking at the screen: whether it is locked or
// not the active one, whether the machine saves power, whether a password field holds the
// keyboard. Each answer is the latest the system told: the state is read when the service is
// made, then kept up to date by the system's announcements on the main loop. What cannot be
// asked counts as unlocked, not saving power and no secure input.
class SessionState {
 public:
  virtual ~SessionState() = default;

  // Any thread. The session is locked, or it is not the seat's active one.
  virtual bool isLocked() const = 0;
  // Any thread. The machine runs its power-saving profile.
  virtual bool isLowPowerMode() const = 0;
  // Any thread. A secure text field holds the keyboard (no such signal on X11: false).
  virtual bool isSecureInputOn() const { return false; }

  // The process-wide service: the session bus's answers unless a test replaced it.
  static std::shared_ptr<SessionState> shared() { return ProcessWide<SessionState>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<SessionState> service) {
    ProcessWide<SessionState>::setShared(std::move(service));
  }
};

}  // namespace mivora
