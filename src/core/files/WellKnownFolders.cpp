#include "core/files/WellKnownFolders.h"

namespace mivora::WellKnownFolders {

std::vector<std::filesystem::path> in(const std::filesystem::path& home) {
  std::vector<std::filesystem::path> folders;
  folders.reserve(kNames.size());
  for (const std::string_view name : kNames) folders.push_back(home / name);
  return folders;
}

}  // namespace mivora::WellKnownFolders
