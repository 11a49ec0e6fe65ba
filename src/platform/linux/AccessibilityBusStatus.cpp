#include "platform/linux/AccessibilityBusStatus.h"

#include <cstring>

#include "platform/linux/BusCalls.h"

namespace mivora {
namespace {

// The launcher of the accessibility bus answers at once when it runs at all.
constexpr int kCallTimeoutMs = 500;

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kEnabled = "IsEnabled";

}  // namespace

AccessibilityBusStatus::AccessibilityBusStatus() : session_(bus::connect(G_BUS_TYPE_SESSION)) {
  if (session_ == nullptr) return;
  propertiesSubscription_ = g_dbus_connection_signal_subscribe(
      session_, kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath, kStatus,
      G_DBUS_SIGNAL_FLAGS_NONE, &AccessibilityBusStatus::onPropertiesChanged, this, nullptr);
  ownerSubscription_ = g_dbus_connection_signal_subscribe(
      session_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", kService, G_DBUS_SIGNAL_FLAGS_NONE,
      &AccessibilityBusStatus::onOwnerChanged, this, nullptr);
  read();
}

AccessibilityBusStatus::~AccessibilityBusStatus() {
  if (session_ == nullptr) return;
  if (propertiesSubscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(session_, propertiesSubscription_);
  }
  if (ownerSubscription_ != 0) g_dbus_connection_signal_unsubscribe(session_, ownerSubscription_);
  g_object_unref(session_);
}

void AccessibilityBusStatus::read() {
  enabled_ = bus::booleanOr(bus::property(session_, kService, kPath, kStatus, kEnabled,
                                          kCallTimeoutMs),
                            false);
}

// The signal carries the changed values; a property only said to have changed is read again.
void AccessibilityBusStatus::onPropertiesChanged(GDBusConnection*, const char*, const char*,
                                                 const char*, const char*, GVariant* parameters,
                                                 gpointer self) {
  auto& status = *static_cast<AccessibilityBusStatus*>(self);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  const bus::Variant value(
      g_variant_lookup_value(changed, kEnabled, G_VARIANT_TYPE_BOOLEAN));
  g_variant_unref(changed);
  if (value) {
    status.enabled_ = g_variant_get_boolean(value.get()) != FALSE;
    return;
  }
  GVariant* invalidated = g_variant_get_child_value(parameters, 2);
  const char** names = g_variant_get_strv(invalidated, nullptr);
  bool readAgain = false;
  for (const char** name = names; *name != nullptr; ++name) {
    readAgain = readAgain || std::strcmp(*name, kEnabled) == 0;
  }
  g_free(names);
  g_variant_unref(invalidated);
  if (readAgain) status.read();
}

// A service that went away is off; one that came (back) is read.
void AccessibilityBusStatus::onOwnerChanged(GDBusConnection*, const char*, const char*,
                                            const char*, const char*, GVariant* parameters,
                                            gpointer self) {
  auto& status = *static_cast<AccessibilityBusStatus*>(self);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
  const char* newOwner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
  if (newOwner == nullptr || *newOwner == '\0') {
    status.enabled_ = false;
  } else {
    status.read();
  }
}

}  // namespace mivora
