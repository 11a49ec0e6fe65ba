#include "core/shell/StatusText.h"

namespace mivora::StatusText {

std::string results(std::size_t count) {
  if (count == 0) return "No results";
  if (count == 1) return "1 result";
  if (count > kMaxCountShown) return std::to_string(kMaxCountShown) + "+ results";
  return std::to_string(count) + " results";
}

}  // namespace mivora::StatusText
