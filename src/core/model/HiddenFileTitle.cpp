#include "core/model/HiddenFileTitle.h"

#include <algorithm>

namespace mivora {

bool titleNamesHiddenFile(const IndexPolicy& policy, std::string_view title) {
  if (policy.hidesContent(title)) return true;
  for (std::size_t start = 0; start < title.size();) {
    const std::size_t end = std::min(title.find(' ', start), title.size());
    if (end > start && policy.hidesContent(title.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace mivora
