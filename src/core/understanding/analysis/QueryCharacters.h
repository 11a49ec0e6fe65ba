#pragma once

#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/model/CharacterText.h"
#include "core/runtime/Text.h"

// Character-level helpers of the query text primitives. A character is a user-perceived
// character (extended grapheme cluster) in NFC, so canonically equivalent characters have the
// same bytes; its class (letter, number, white space) is that of its first code point, as for
// a base letter carrying accents.
namespace mivora::query_characters {

// ASCII without carriage returns: every byte is a character of its own and already in NFC.
inline bool isSimple(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char byte) {
    return static_cast<unsigned char>(byte) < 0x80 && byte != '\r';
  });
}

// The text in NFC, cut into characters.
inline CharacterText charactersOf(std::string_view text) {
  return CharacterText(isSimple(text) ? std::string(text) : text::nfc(text));
}

inline std::size_t characterCount(std::string_view text) {
  return isSimple(text) ? text.size() : charactersOf(text).size();
}

// Lower-cased (full mapping, root locale) and in NFC.
inline std::string lowercased(std::string_view text) {
  if (!isSimple(text)) return text::nfc(text::lowercased(text));
  std::string lower(text);
  for (char& byte : lower) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return lower;
}

inline char32_t firstCodePoint(std::string_view character) {
  if (character.empty()) return 0;
  UChar32 codePoint = 0;
  int32_t offset = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset,
          static_cast<int32_t>(character.size()), codePoint);
  return codePoint < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(codePoint);
}

inline bool isLetter(std::string_view character) {
  return text::isLetter(firstCodePoint(character));
}

inline bool isLetterOrNumber(std::string_view character) {
  const char32_t codePoint = firstCodePoint(character);
  return text::isLetter(codePoint) || text::isNumber(codePoint);
}

inline bool isWhitespace(std::string_view character) {
  return text::isWhitespace(firstCodePoint(character));
}

}  // namespace mivora::query_characters
