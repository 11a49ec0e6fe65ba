#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "BusService.h"
#include "Eventually.h"
#include "PrivateBus.h"
#include "ScopedEnvironment.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/linux/AccessibilityBusStatus.h"
#include "platform/linux/LinuxPermissionBackend.h"

namespace mivora {
namespace {

using platformtest::BusService;
using platformtest::eventually;
using platformtest::nowhere;
using platformtest::PrivateBus;
using platformtest::ScopedEnvironment;

// The accessibility bus's launcher as the session runs it: org.a11y.Bus with the
// org.a11y.Status IsEnabled property.
class TestAccessibilityBus {
 public:
  TestAccessibilityBus(const std::string& address, bool enabled)
      : enabled_(enabled),
        service_(address,
                 {.name = "org.a11y.Bus",
                  .path = "/org/a11y/bus",
                  .introspection = "<node><interface name='org.a11y.Status'>"
                                   "<property name='IsEnabled' type='b' access='readwrite'/>"
                                   "</interface></node>",
                  .handlers = {nullptr, &isEnabled, nullptr, {}},
                  .owner = this}) {}

  void change(bool enabled) {
    enabled_ = enabled;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "IsEnabled", g_variant_new_boolean(enabled));
    service_.emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
                  g_variant_new("(sa{sv}as)", "org.a11y.Status", &changed, nullptr));
  }

 private:
  static GVariant* isEnabled(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GError**, gpointer self) {
    return g_variant_new_boolean(static_cast<TestAccessibilityBus*>(self)->enabled_);
  }

  std::atomic<bool> enabled_;
  BusService service_;
};

// Delivers the signals waiting on the default main context, as the program's main loop does.
bool settlesAt(const AccessibilityBusStatus& status, bool expected) {
  return eventually([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return status.isEnabled() == expected;
  });
}

TEST(AccessibilityBusStatus, withoutASessionBusItIsOffAndTheCheckSpawnsNothing) {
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

TEST(AccessibilityBusStatus, itsAnswerFollowsThePropertyAndTheServiceComingAndGoing) {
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
