#include "platform/linux/BusCalls.h"

#include "platform/linux/GioHandles.h"

namespace mivora::bus {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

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
             const char* method, GVariant* parameters, const GVariantType* replyType,
             int timeoutMs) {
  if (bus == nullptr) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return nullptr;
  }
  return Variant(g_dbus_connection_call_sync(bus, service, path, interface, method, parameters,
                                             replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                             timeoutMs, nullptr, nullptr));
}

Variant property(GDBusConnection* bus, const char* service, const char* path,
                 const char* interface, const char* name, int timeoutMs) {
  const Variant reply = call(bus, service, path, kProperties, "Get",
                             g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
                             timeoutMs);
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

}  // namespace mivora::bus
