#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <unicode/unistr.h>

// Conversions between our UTF-8 strings and ICU's UTF-16 strings, for code that calls ICU.
namespace mivora::text {

// Invalid UTF-8 sequences become U+FFFD.
inline icu::UnicodeString toUnicode(std::string_view utf8) {
  const auto length = std::min<std::size_t>(utf8.size(), std::numeric_limits<int32_t>::max());
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(length)));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace mivora::text
