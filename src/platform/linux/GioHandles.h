#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace mivora::gio {

// Owners of GLib allocations, released with the function GLib names for them.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
using Text = std::unique_ptr<gchar, Free>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// The text, or empty for a null pointer.
inline std::string textOrEmpty(const char* text) { return text == nullptr ? std::string() : text; }

}  // namespace mivora::gio
