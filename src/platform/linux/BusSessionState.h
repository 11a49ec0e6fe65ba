#pragma once

#include <gio/gio.h>

#include <atomic>
#include <string>

#include "platform/SessionState.h"

namespace mivora {

// The session's state from the buses: locked when logind says the session is not active or
// its LockedHint is set, or when the desktop's org.freedesktop.ScreenSaver is active; power
// saving when power-profiles-daemon runs "power-saver". Read at creation, then followed
// through the services' signals, delivered on the default main context (the main loop's):
// make it on the main thread. A bus or service that does not answer counts as unlocked and
// not saving power.
class BusSessionState final : public SessionState {
 public:
  BusSessionState();
  ~BusSessionState() override;
  BusSessionState(const BusSessionState&) = delete;
  BusSessionState& operator=(const BusSessionState&) = delete;

  bool isLocked() const override;
  bool isLowPowerMode() const override;

 private:
  void followLogind();
  void followScreenSaver();
  void followPowerProfiles();
  void readLogind();
  void readPowerProfile();

  static void onLogindChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant*, gpointer self);
  static void onScreenSaverChanged(GDBusConnection*, const char*, const char*, const char*,
                                   const char*, GVariant* parameters, gpointer self);
  static void onPowerProfileChanged(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant*, gpointer self);

  GDBusConnection* system_ = nullptr;   // owned; null without a system bus
  GDBusConnection* session_ = nullptr;  // owned; null without a session bus
  std::string logindSession_;           // the session's object path; empty without logind
  std::string powerService_;            // the power-profiles bus name that answered
  guint logindSubscription_ = 0;
  guint screenSaverSubscription_ = 0;
  guint powerSubscription_ = 0;

  std::atomic<bool> sessionInactive_ = false;
  std::atomic<bool> lockedHint_ = false;
  std::atomic<bool> screenSaverActive_ = false;
  std::atomic<bool> powerSaver_ = false;
};

}  // namespace mivora
