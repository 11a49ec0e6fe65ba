#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "Eventually.h"
#include "PrivateBus.h"
#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "platform/linux/BusSessionState.h"

namespace mivora {
namespace {

using platformtest::eventually;
using platformtest::PrivateBus;
using platformtest::nowhere;
using platformtest::ScopedEnvironment;

// The desktop's screen saver, active or not, answering on its own thread and main context.
class TestScreenSaver {
 public:
  TestScreenSaver(const std::string& address, bool active) : active_(active) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { serve(); });
    eventually([this] { return ready_.load(); });
  }
  ~TestScreenSaver() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_object_unref(bus_);
  }

  void announce(bool active) {
    active_ = active;
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/ScreenSaver",
                                  "org.freedesktop.ScreenSaver", "ActiveChanged",
                                  g_variant_new("(b)", active ? TRUE : FALSE), nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.ScreenSaver'><method name='GetActive'>"
        "<arg type='b' direction='out'/></method><signal name='ActiveChanged'>"
        "<arg type='b'/></signal></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer self) {
          const bool active = static_cast<TestScreenSaver*>(self)->active_;
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", active));
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/ScreenSaver", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  std::atomic<bool> active_;
  std::atomic<bool> ready_ = false;
  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST(BusSessionState, WithoutBusesTheSessionCountsAsUnlockedAndNotSavingPower) {
  ScopedEnvironment noSession("DBUS_SESSION_BUS_ADDRESS", nowhere().c_str());
  ScopedEnvironment noSystem("DBUS_SYSTEM_BUS_ADDRESS", nowhere().c_str());
  const BusSessionState state;
  EXPECT_FALSE(state.isLocked());
  EXPECT_FALSE(state.isLowPowerMode());
  EXPECT_FALSE(state.isSecureInputOn());
}

TEST(BusSessionState, AnActiveScreenSaverLocksFromTheStartThenItsSignalsCount) {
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
