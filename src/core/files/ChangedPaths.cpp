#include "core/files/ChangedPaths.h"

#include <string_view>

namespace mivora::ChangedPaths {

std::vector<std::string> outermost(const std::set<std::string>& paths) {
  std::vector<std::string> kept;
  std::set<std::string_view> keptSet;
  for (const std::string& path : paths) {
    const std::string_view text = path;
    bool covered = false;
    for (std::size_t slash = text.find('/', 1); slash != std::string_view::npos && !covered;
         slash = text.find('/', slash + 1)) {
      covered = keptSet.contains(text.substr(0, slash));
    }
    if (covered) continue;
    kept.push_back(path);
    keptSet.insert(path);
  }
  return kept;
}

}  // namespace mivora::ChangedPaths
