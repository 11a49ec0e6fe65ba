#include "core/model/CharacterText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "core/model/CharactersCut.h"
#include "core/runtime/Fatal.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

// The ASCII members of Unicode White_Space: tab, line feed, vertical tab, form feed,
// carriage return and space.
thread_local std::uint64_t bytesCut = 0;

bool isAsciiWhitespace(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

std::string preparedAscii(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isAsciiWhitespace(text[start])) ++start;
  while (end > start && isAsciiWhitespace(text[end - 1])) --end;
  std::string out(text.substr(start, end - start));
  for (char& byte : out) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return out;
}

// Below U+0300 (UTF-8 lead bytes under 0xCC) no code point extends a character: there are no
// combining marks or joiners yet, so every code point is a character of its own, except that
// CR LF is one character.
bool hasOnlySimpleCharacters(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0xCC; });
}

// Room for this many character ends may stay unused; more is given back.
constexpr std::size_t kMostUnusedEnds = 1024;

// Plain ASCII without CR LF: each byte is a character of its own.
bool isOneBytePerCharacter(std::string_view bytes) {
  return text::isAscii(bytes) && bytes.find("\r\n") == std::string_view::npos;
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

void cutSimple(std::string_view bytes, std::vector<std::uint32_t>& ends) {
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = start + 1;
    while (end < bytes.size() && isContinuationByte(bytes[end])) ++end;
    if (bytes[start] == '\r' && end < bytes.size() && bytes[end] == '\n') ++end;
    ends.push_back(static_cast<std::uint32_t>(end));
    start = end;
  }
}

// A BreakIterator is not thread-safe, so every thread gets its own; it is always given new
// text before it is used.
icu::BreakIterator& characterIterator() {
  thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
      fatal(std::string("ICU has no character break iterator: ") + u_errorName(status));
    return created;
  }();
  return *iterator;
}

// Over a UTF-8 UText the iterator's positions are byte offsets.
void cutUnicode(std::string_view bytes, std::vector<std::uint32_t>& ends) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUTextPointer text(
      utext_openUTF8(nullptr, bytes.data(), static_cast<int64_t>(bytes.size()), &status));
  icu::BreakIterator& iterator = characterIterator();
  iterator.setText(text.getAlias(), status);
  if (U_FAILURE(status))
    fatal(std::string("ICU cannot cut text into characters: ") + u_errorName(status));
  iterator.first();
  for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
    ends.push_back(static_cast<std::uint32_t>(end));
  }
}

// The code point that starts at `offset`; invalid UTF-8 reads as a negative value.
UChar32 codePointAt(std::string_view bytes, std::size_t& offset) {
  UChar32 codePoint = 0;
  int32_t index = static_cast<int32_t>(offset);
  U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), index, static_cast<int32_t>(bytes.size()),
          codePoint);
  offset = static_cast<std::size_t>(index);
  return codePoint;
}

bool isAsciiLetterOrDigit(UChar32 codePoint) {
  return (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z') ||
         (codePoint >= '0' && codePoint <= '9');
}

bool isLetterOrNumber(UChar32 codePoint) {
  if (codePoint < 0x80) return isAsciiLetterOrDigit(codePoint);
  return text::isLetter(static_cast<char32_t>(codePoint)) ||
         text::isNumber(static_cast<char32_t>(codePoint));
}

bool isWordPart(UChar32 codePoint) {
  if (codePoint < 0x80) return isAsciiLetterOrDigit(codePoint);
  return isLetterOrNumber(codePoint) || text::isMark(static_cast<char32_t>(codePoint));
}

}  // namespace

std::uint64_t bytesCutIntoCharacters() { return bytesCut; }

CharacterText::CharacterText(std::string nfcText) : bytes_(std::move(nfcText)) {
  bytesCut += bytes_.size();
  if (isOneBytePerCharacter(bytes_)) {
    size_ = bytes_.size();
    return;
  }
  ends_.reserve(bytes_.size());
  if (hasOnlySimpleCharacters(bytes_)) {
    cutSimple(bytes_, ends_);
  } else {
    cutUnicode(bytes_, ends_);
  }
  // Characters of several bytes each leave room unused; a long text may be kept a long time.
  if (ends_.capacity() - ends_.size() > kMostUnusedEnds) ends_.shrink_to_fit();
  size_ = ends_.size();
}

CharacterText CharacterText::prepared(std::string_view text) {
  if (text::isAscii(text)) return CharacterText(preparedAscii(text));
  return CharacterText(text::nfc(text::lowercased(text::trimmedWhitespace(text))));
}

std::string_view CharacterText::operator[](std::size_t index) const {
  const std::size_t start = startOf(index);
  return std::string_view(bytes_).substr(start, endOf(index) - start);
}

bool CharacterText::isBoundary(std::size_t byteOffset) const {
  if (ends_.empty()) return byteOffset <= bytes_.size();
  return byteOffset == 0 || std::binary_search(ends_.begin(), ends_.end(), byteOffset);
}

bool CharacterText::startsWith(const CharacterText& prefix) const {
  return bytes_.starts_with(prefix.bytes_) && isBoundary(prefix.bytes_.size());
}

std::optional<std::size_t> CharacterText::find(const CharacterText& part) const {
  for (std::size_t at = bytes_.find(part.bytes_); at != std::string::npos;
       at = bytes_.find(part.bytes_, at + 1)) {
    if (isBoundary(at) && isBoundary(at + part.bytes_.size())) {
      if (ends_.empty()) return at;
      return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), at) -
                                      ends_.begin());
    }
  }
  return std::nullopt;
}

CharacterText CharacterText::lettersAndNumbers() const {
  std::string kept;
  kept.reserve(bytes_.size());
  for (std::size_t index = 0; index < size(); ++index) {
    std::size_t offset = startOf(index);
    if (isLetterOrNumber(codePointAt(bytes_, offset))) kept += (*this)[index];
  }
  return CharacterText(std::move(kept));
}

std::vector<CharacterText> CharacterText::words() const {
  std::vector<CharacterText> words;
  std::size_t wordStart = 0;
  std::size_t offset = 0;
  while (offset < bytes_.size()) {
    const std::size_t codePointStart = offset;
    if (!isWordPart(codePointAt(bytes_, offset))) {
      if (codePointStart > wordStart)
        words.emplace_back(bytes_.substr(wordStart, codePointStart - wordStart));
      wordStart = offset;
    }
  }
  if (bytes_.size() > wordStart) words.emplace_back(bytes_.substr(wordStart));
  return words;
}

}  // namespace mivora
