#include "platform/linux/XattrExtendedAttributes.h"

#include <sys/xattr.h>

namespace mivora {

std::optional<std::string> XattrExtendedAttributes::value(const std::filesystem::path& file,
                                                          std::string_view name) const {
  const std::string attribute(name);
  const ssize_t size = ::getxattr(file.c_str(), attribute.c_str(), nullptr, 0);
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxValueBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The value may have changed size since it was measured; ERANGE then gives nothing.
  const ssize_t read = ::getxattr(file.c_str(), attribute.c_str(), bytes.data(), bytes.size());
  if (read <= 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(read));
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

}  // namespace mivora
