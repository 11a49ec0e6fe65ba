#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Eventually.h"
#include "PrivateBus.h"
#include "ScopedEnvironment.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/linux/AccessibilityBusStatus.h"
#include "platform/linux/LinuxPermissionBackend.h"

namespace mivora {
namespace {

using platformtest::eventually;
using platformtest::nowhere;
using platformtest::PrivateBus;
using platformtest::ScopedEnvironment;

// The accessibility bus's launcher as the session runs it: org.a11y.Bus with the
// org.a11y.Status IsEnabled property, served on its own thread and main context.
class TestAccessibilityBus {
 public:
  TestAccessibilityBus(const std::string& address, bool enabled) : enabled_(enabled) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { serve(); });
    eventually([this] { return ready_.load(); });
  }
  ~TestAccessibilityBus() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  void change(bool enabled) {
    enabled_ = enabled;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "IsEnabled", g_variant_new_boolean(enabled));
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/a11y/bus",
                                  "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", "org.a11y.Status", &changed, nullptr),
                                  nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.a11y.Status'>"
        "<property name='IsEnabled' type='b' access='readwrite'/></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        nullptr,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
           gpointer self) -> GVariant* {
          return g_variant_new_boolean(static_cast<TestAccessibilityBus*>(self)->enabled_);
        },
        nullptr,
        {}};
    g_dbus_connection_register_object(bus_, "/org/a11y/bus", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.a11y.Bus", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  std::atomic<bool> enabled_;
  std::atomic<bool> ready_ = false;
  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

// Delivers the signals waiting on the default main context, as the program's main loop does.
bool settlesAt(const AccessibilityBusStatus& status, bool expected) {
  return eventually([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return status.isEnabled() == expected;
  });
}

TEST(AccessibilityBusStatus, WithoutASessionBusItIsOffAndTheCheckSpawnsNothing) {
  ScopedEnvironment noSession("DBUS_SESSION_BUS_ADDRESS", nowhere().c_str());
  auto runner = std::make_shared<FakeProcessRunner>();
  ProcessRunner::setShared(runner);
  LinuxPermissionBackend backend(
      {.environment = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "WAYLAND_DISPLAY") return "wayland-0";
        return std::nullopt;
      }});
  for (int check = 0; check < 3; ++check) {
    EXPECT_FALSE(backend.isGranted(PermissionBackend::Grant::windowControl));
  }
  ProcessRunner::setShared(nullptr);
  EXPECT_TRUE(runner->calls().empty());
}

TEST(AccessibilityBusStatus, ItsAnswerFollowsThePropertyAndTheServiceComingAndGoing) {
  const PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
  ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

  auto service = std::make_unique<TestAccessibilityBus>(bus.address(), true);
  const AccessibilityBusStatus status;
  EXPECT_TRUE(status.isEnabled());

  service->change(false);
  EXPECT_TRUE(settlesAt(status, false));
  service->change(true);
  EXPECT_TRUE(settlesAt(status, true));

  service.reset();  // the launcher leaves the bus
  EXPECT_TRUE(settlesAt(status, false));
  service = std::make_unique<TestAccessibilityBus>(bus.address(), true);
  EXPECT_TRUE(settlesAt(status, true));
}

}  // namespace
}  // namespace mivora
