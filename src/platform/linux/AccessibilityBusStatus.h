#pragma once

#include <gio/gio.h>

#include <atomic>

namespace mivora {

// Whether the session's assistive-technology (AT-SPI) bus is enabled: its org.a11y.Status
// IsEnabled property, read once over the session bus at creation, then followed through the
// property's change signal and the service's coming and going, delivered on the default main
// context (the main loop's). Asking spawns nothing and waits for nothing. Without a session bus,
// or without the service, it is off.
class AccessibilityBusStatus final {
 public:
  AccessibilityBusStatus();
  ~AccessibilityBusStatus();
  AccessibilityBusStatus(const AccessibilityBusStatus&) = delete;
  AccessibilityBusStatus& operator=(const AccessibilityBusStatus&) = delete;

  // Any thread.
  bool isEnabled() const { return enabled_; }

 private:
  void read();

  static void onPropertiesChanged(GDBusConnection*, const char*, const char*, const char*,
                                  const char*, GVariant* parameters, gpointer self);
  static void onOwnerChanged(GDBusConnection*, const char*, const char*, const char*,
                             const char*, GVariant* parameters, gpointer self);

  GDBusConnection* session_ = nullptr;  // owned; null without a session bus
  guint propertiesSubscription_ = 0;
  guint ownerSubscription_ = 0;
  std::atomic<bool> enabled_ = false;
};

}  // namespace mivora
