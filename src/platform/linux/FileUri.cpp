#include "platform/FileUri.h"

#include "platform/linux/GioHandles.h"

namespace mivora {

std::optional<std::string> fileUri(const std::filesystem::path& absolutePath) {
  if (!absolutePath.is_absolute()) return std::nullopt;
  const gio::Text uri(g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

}  // namespace mivora
