#include "core/store/SourceCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/runtime/Fatal.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

void requireSuccess(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) fatal(std::string("ICU cannot ") + what + ": " + u_errorName(status));
}

// A BreakIterator is not thread-safe, so every thread has its own.
icu::BreakIterator& characterIterator() {
  thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    requireSuccess(status, "provide the character break iterator");
    return created;
  }();
  return *iterator;
}

// Between two ASCII characters there is always a character boundary, except inside "\r\n".
std::vector<std::string_view> splitAscii(std::string_view text) {
  std::vector<std::string_view> characters;
  characters.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    characters.push_back(text.substr(i, length));
    i += length - 1;
  }
  return characters;
}

// Runs the break iterator over the UTF-8 bytes themselves, so its boundaries are byte offsets.
std::vector<std::string_view> splitUnicode(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  requireSuccess(status, "open UTF-8 text");
  icu::BreakIterator& iterator = characterIterator();
  iterator.setText(utext, status);
  requireSuccess(status, "iterate over characters");

  std::vector<std::string_view> characters;
  characters.reserve(text.size() / 2);
  int32_t start = iterator.first();
  for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
    characters.push_back(text.substr(static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(end - start)));
    start = end;
  }
  utext_close(utext);
  return characters;
}

// One ASCII byte, or nothing for anything longer (which needs the Unicode properties).
std::optional<char> asciiCharacter(std::string_view character) {
  if (character.size() != 1 || static_cast<unsigned char>(character[0]) >= 0x80) return std::nullopt;
  return character[0];
}

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool SourceCharacters::isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string_view> SourceCharacters::split(std::string_view utf8) {
  if (utf8.empty()) return {};
  return isAscii(utf8) ? splitAscii(utf8) : splitUnicode(utf8);
}

char32_t SourceCharacters::firstCodePoint(std::string_view character) {
  if (character.empty()) return 0;
  const auto byte = static_cast<unsigned char>(character.front());
  if (byte < 0x80) return byte;
  int32_t offset = 0;
  UChar32 codePoint = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset,
          static_cast<int32_t>(character.size()), codePoint);
  return codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint);
}

bool SourceCharacters::isLetter(std::string_view character) {
  if (const auto c = asciiCharacter(character)) return isAsciiUpper(*c) || isAsciiLower(*c);
  return text::isLetter(firstCodePoint(character));
}

bool SourceCharacters::isNumber(std::string_view character) {
  if (const auto c = asciiCharacter(character)) return isAsciiDigit(*c);
  return text::isNumber(firstCodePoint(character));
}

bool SourceCharacters::isUppercase(std::string_view character) {
  if (const auto c = asciiCharacter(character)) return isAsciiUpper(*c);
  return u_isUUppercase(static_cast<UChar32>(firstCodePoint(character)));
}

bool SourceCharacters::isLowercase(std::string_view character) {
  if (const auto c = asciiCharacter(character)) return isAsciiLower(*c);
  return u_isULowercase(static_cast<UChar32>(firstCodePoint(character)));
}

bool SourceCharacters::isWordCharacter(std::string_view character) {
  return character == "_" || isLetter(character) || isNumber(character);
}

std::string SourceCharacters::lowercased(std::string_view utf8) {
  if (!isAscii(utf8)) return text::lowercased(utf8);
  std::string out(utf8);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace mivora
