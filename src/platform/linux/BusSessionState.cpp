#include "platform/linux/BusSessionState.h"

#include <unistd.h>

#include "platform/linux/BusCalls.h"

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

using bus::Variant;

Variant call(GDBusConnection* connection, const char* service, const char* path,
             const char* interface, const char* method, GVariant* parameters,
             const GVariantType* replyType) {
  return bus::call(connection, service, path, interface, method, parameters, replyType,
                   kCallTimeoutMs);
}

Variant property(GDBusConnection* connection, const char* service, const char* path,
                 const char* interface, const char* name) {
  return bus::property(connection, service, path, interface, name, kCallTimeoutMs);
}

using bus::booleanOr;
using bus::textOf;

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

BusSessionState::BusSessionState()
    : system_(bus::connect(G_BUS_TYPE_SYSTEM)), session_(bus::connect(G_BUS_TYPE_SESSION)) {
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
