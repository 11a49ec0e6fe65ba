#include "platform/linux/GioFileTypeDescriptions.h"

#include <gio/gio.h>

#include <memory>

namespace mivora {
namespace {

constexpr const char* kGenericDataType = "application/octet-stream";

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::optional<std::string> GioFileTypeDescriptions::description(std::string_view extension) const {
  if (extension.empty()) return std::nullopt;
  const std::string fileName = "file." + std::string(extension);
  gboolean uncertain = FALSE;
  const GText type(g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain));
  if (!type || uncertain || g_content_type_equals(type.get(), kGenericDataType)) {
    return std::nullopt;
  }
  const GText description(g_content_type_get_description(type.get()));
  if (!description || *description.get() == '\0') return std::nullopt;
  return std::string(description.get());
}

}  // namespace mivora
