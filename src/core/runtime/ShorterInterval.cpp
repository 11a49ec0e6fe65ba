#include "core/runtime/ShorterInterval.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace mivora {

std::chrono::milliseconds shorterIntervalFrom(const char* variable,
                                              std::chrono::milliseconds standard) {
  if (variable == nullptr) return standard;
  const std::string_view text(variable);
  std::int64_t milliseconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  const bool whole = error == std::errc() && end == text.data() + text.size();
  if (!whole || milliseconds < 1 || std::chrono::milliseconds(milliseconds) > standard) {
    return standard;
  }
  return std::chrono::milliseconds(milliseconds);
}

}  // namespace mivora
