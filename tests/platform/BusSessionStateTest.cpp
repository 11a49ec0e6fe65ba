#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "BusService.h"
#include "Eventually.h"
#include "PrivateBus.h"
#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "platform/linux/BusSessionState.h"

namespace mivora {
namespace {

using platformtest::BusService;
using platformtest::eventually;
using platformtest::PrivateBus;
using platformtest::nowhere;
using platformtest::ScopedEnvironment;

// The desktop's screen saver, active or not.
class TestScreenSaver {
 public:
  TestScreenSaver(const std::string& address, bool active)
      : active_(active),
        service_(address,
                 {.name = "org.freedesktop.ScreenSaver",
                  .path = "/org/freedesktop/ScreenSaver",
                  .introspection = "<node><interface name='org.freedesktop.ScreenSaver'>"
                                   "<method name='GetActive'><arg type='b' direction='out'/>"
                                   "</method><signal name='ActiveChanged'><arg type='b'/>"
                                   "</signal></interface></node>",
                  .handlers = {&getActive, nullptr, nullptr, {}},
                  .owner = this}) {}

  void announce(bool active) {
    active_ = active;
    service_.emit("org.freedesktop.ScreenSaver", "ActiveChanged",
                  g_variant_new("(b)", active ? TRUE : FALSE));
  }

 private:
  static void getActive(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    const bool active = static_cast<TestScreenSaver*>(self)->active_;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", active));
  }

  std::atomic<bool> active_;
  BusService service_;
};

TEST(BusSessionState, withoutBusesTheSessionCountsAsUnlockedAndNotSavingPower) {
  ScopedEnvironment noSession("DBUS_SESSION_BUS_ADDRESS", nowhere().c_str());
  ScopedEnvironment noSystem("DBUS_SYSTEM_BUS_ADDRESS", nowhere().c_str());
  const BusSessionState state;
  EXPECT_FALSE(state.isLocked());
  EXPECT_FALSE(state.isLowPowerMode());
  EXPECT_FALSE(state.isSecureInputOn());
}

TEST(BusSessionState, anActiveScreenSaverLocksFromTheStartThenItsSignalsCount) {
  const PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
  ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  ScopedEnvironment noSystem("DBUS_SYSTEM_BUS_ADDRESS", nowhere().c_str());
  TestScreenSaver screenSaver(bus.address(), true);

  const BusSessionState state;
  EXPECT_TRUE(state.isLocked());

  screenSaver.announce(false);
  EXPECT_TRUE(eventually([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return !state.isLocked();
  }));
}

}  // namespace
}  // namespace mivora
