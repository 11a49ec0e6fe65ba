#include "core/store/ActivitySegment.h"

#include <algorithm>

namespace mivora {

std::string ActivitySegment::place() const {
  if (projectRoot) return folderName(*projectRoot);
  if (host) return *host;
  if (title) return *title;
  return app;
}

DateInterval ActivitySegment::interval() const { return {start, std::max(start, end)}; }

std::string ActivitySegment::folderName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return std::string(path);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace mivora
