#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The character-level view of source text that the chunker and the symbol extractor share:
// a character is a user-perceived character (extended grapheme cluster), so "\r\n" and a
// letter with its combining marks are one character each. Source text is mostly ASCII, which
// takes a fast path; the answers are the same either way.
struct SourceCharacters {
  // The characters of the UTF-8 text, in order, as views into it. Invalid sequences count as
  // U+FFFD.
  static std::vector<std::string_view> split(std::string_view utf8);

  // The first code point of a character, which decides its character class.
  static char32_t firstCodePoint(std::string_view character);

  static bool isLetter(std::string_view character);
  static bool isNumber(std::string_view character);
  static bool isUppercase(std::string_view character);
  static bool isLowercase(std::string_view character);
  // A letter, a number or "_": the characters of identifiers and import words.
  static bool isWordCharacter(std::string_view character);

  // Full, locale-independent lower-casing.
  static std::string lowercased(std::string_view utf8);

  static bool isAscii(std::string_view text);
};

}  // namespace mivora
