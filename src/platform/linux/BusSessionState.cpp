#include "platform/linux/BusSessionState.h"

#include <unistd.h>

#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

// A service that does not answer within this long counts as absent.
constexpr int kCallTimeoutMs = 500;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

struct PowerProfilesService {
  const char* name;
  const char* path;
};
// The service's newer name first; older daemons answer only to the first one's ancestor.
constexpr PowerProfilesService kPowerServices[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// A connection of our own (the shared ones of GIO outlive any change of the environment);
// null when there is no bus.
GDBusConnection* connect(GBusType type) {
  const gio::Text address(g_dbus_address_get_for_bus_sync(type, nullptr, nullptr));
  if (!address) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

Variant call(GDBusConnection* bus, const char* service, const char* path, const char* interface,
             const char* method, GVariant* parameters, const GVariantType* replyType) {
  if (bus == nullptr) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return nullptr;
  }
  return Variant(g_dbus_connection_call_sync(bus, service, path, interface, method, parameters,
                                             replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                             kCallTimeoutMs, nullptr, nullptr));
}

// One property's value, unboxed; null when it cannot be read.
Variant property(GDBusConnection* bus, const char* service, const char* path,
                 const char* interface, const char* name) {
  const Variant reply = call(bus, service, path, kProperties, "Get",
                             g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"));
  if (!reply) return nullptr;
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  return Variant(boxed);
}

bool booleanOr(const Variant& value, bool fallback) {
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return fallback;
  return g_variant_get_boolean(value.get()) != FALSE;
}

std::string textOf(const Variant& value) {
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
  return g_variant_get_string(value.get(), nullptr);
}

std::string logindSessionPath(GDBusConnection* system) {
  const Variant reply = call(system, kLogind, "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "GetSessionByPID",
                             g_variant_new("(u)", static_cast<guint32>(getpid())),
                             G_VARIANT_TYPE("(o)"));
  if (!reply) return {};
  const char* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  return path;
}

}  // namespace

BusSessionState::BusSessionState() : system_(connect(G_BUS_TYPE_SYSTEM)), session_(connect(G_BUS_TYPE_SESSION)) {
  followLogind();
  followScreenSaver();
  followPowerProfiles();
}

BusSessionState::~BusSessionState() {
  if (system_ != nullptr) {
    if (logindSubscription_ != 0) g_dbus_connection_signal_unsubscribe(system_, logindSubscription_);
    if (powerSubscription_ != 0) g_dbus_connection_signal_unsubscribe(system_, powerSubscription_);
    g_object_unref(system_);
  }
  if (session_ != nullptr) {
    if (screenSaverSubscription_ != 0) {
      g_dbus_connection_signal_unsubscribe(session_, screenSaverSubscription_);
    }
    g_object_unref(session_);
  }
}

bool BusSessionState::isLocked() const {
  return sessionInactive_ || lockedHint_ || screenSaverActive_;
}

bool BusSessionState::isLowPowerMode() const { return powerSaver_; }

void BusSessionState::followLogind() {
  logindSession_ = logindSessionPath(system_);
  if (logindSession_.empty()) return;
  logindSubscription_ = g_dbus_connection_signal_subscribe(
      system_, kLogind, kProperties, "PropertiesChanged", logindSession_.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &BusSessionState::onLogindChanged, this, nullptr);
  readLogind();
}

void BusSessionState::readLogind() {
  constexpr const char* kSession = "org.freedesktop.login1.Session";
  const char* path = logindSession_.c_str();
  sessionInactive_ = !booleanOr(property(system_, kLogind, path, kSession, "Active"), true);
  lockedHint_ = booleanOr(property(system_, kLogind, path, kSession, "LockedHint"), false);
}

void BusSessionState::followScreenSaver() {
  if (session_ == nullptr) return;
  screenSaverSubscription_ = g_dbus_connection_signal_subscribe(
      session_, nullptr, kScreenSaver, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &BusSessionState::onScreenSaverChanged, this, nullptr);
  const Variant reply = call(session_, kScreenSaver, "/org/freedesktop/ScreenSaver", kScreenSaver,
                             "GetActive", nullptr, G_VARIANT_TYPE("(b)"));
  if (!reply) return;
  gboolean active = FALSE;
  g_variant_get(reply.get(), "(b)", &active);
  screenSaverActive_ = active != FALSE;
}

void BusSessionState::followPowerProfiles() {
  for (const PowerProfilesService& service : kPowerServices) {
    const Variant profile = property(system_, service.name, service.path, service.name, "ActiveProfile");
    if (!profile) continue;
    powerService_ = service.name;
    powerSaver_ = textOf(profile) == "power-saver";
    powerSubscription_ = g_dbus_connection_signal_subscribe(
        system_, service.name, kProperties, "PropertiesChanged", service.path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &BusSessionState::onPowerProfileChanged, this, nullptr);
    return;
  }
}

void BusSessionState::readPowerProfile() {
  for (const PowerProfilesService& service : kPowerServices) {
    if (powerService_ != service.name) continue;
    powerSaver_ = textOf(property(system_, service.name, service.path, service.name,
                                  "ActiveProfile")) == "power-saver";
  }
}

void BusSessionState::onLogindChanged(GDBusConnection*, const char*, const char*, const char*,
                                      const char*, GVariant*, gpointer self) {
  static_cast<BusSessionState*>(self)->readLogind();
}

void BusSessionState::onScreenSaverChanged(GDBusConnection*, const char*, const char*, const char*,
                                           const char*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  static_cast<BusSessionState*>(self)->screenSaverActive_ = active != FALSE;
}

void BusSessionState::onPowerProfileChanged(GDBusConnection*, const char*, const char*,
                                            const char*, const char*, GVariant*, gpointer self) {
  static_cast<BusSessionState*>(self)->readPowerProfile();
}

}  // namespace mivora
