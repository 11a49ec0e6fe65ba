#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace mivora::bus {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// A connection of our own to the bus (the shared ones of GIO outlive any change of the
// environment); null when there is no bus.
GDBusConnection* connect(GBusType type);

// A method's reply within `timeoutMs`, never starting a service that is not running; null
// without a bus or an answer. Takes `parameters` (a floating reference) in any case.
Variant call(GDBusConnection* bus, const char* service, const char* path, const char* interface,
             const char* method, GVariant* parameters, const GVariantType* replyType,
             int timeoutMs);

// One property's value, unboxed; null when it cannot be read within `timeoutMs`.
Variant property(GDBusConnection* bus, const char* service, const char* path,
                 const char* interface, const char* name, int timeoutMs);

bool booleanOr(const Variant& value, bool fallback);
std::string textOf(const Variant& value);

}  // namespace mivora::bus
