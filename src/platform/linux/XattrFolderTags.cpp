#include "platform/linux/XattrFolderTags.h"

#include <sys/xattr.h>

#include <algorithm>
#include <string>

namespace mivora {
namespace {

// Far more than any list of tag names; a longer value is not read.
constexpr std::size_t kMaxValueBytes = 64 * 1024;

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string> XattrFolderTags::tags(const std::filesystem::path& folder) const {
  const std::string attribute(kAttribute);
  const ssize_t size = ::lgetxattr(folder.c_str(), attribute.c_str(), nullptr, 0);
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxValueBytes) return {};
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t read = ::lgetxattr(folder.c_str(), attribute.c_str(), value.data(), value.size());
  if (read <= 0) return {};
  value.resize(static_cast<std::size_t>(read));
  return parse(value);
}

std::vector<std::string> XattrFolderTags::parse(std::string_view value) {
  // Some writers end the value with a NUL.
  if (const auto nul = value.find('\0'); nul != std::string_view::npos)
    value = value.substr(0, nul);
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    const std::string_view name = trimmedSpaces(value.substr(start, comma - start));
    if (!name.empty()) names.emplace_back(name);
    start = comma + 1;
  }
  return names;
}

}  // namespace mivora
