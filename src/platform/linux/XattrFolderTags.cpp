#include "platform/linux/XattrFolderTags.h"

#include <algorithm>
#include <string>

#include "platform/UserStorage.h"

namespace mivora {
namespace {

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string> XattrFolderTags::tags(const std::filesystem::path& folder) const {
  const auto value = UserStorage::shared()->attribute(folder.string(), std::string(kAttribute),
                                                      /*followLinks=*/false);
  if (!value.value) return {};
  return parse(*value.value);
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
