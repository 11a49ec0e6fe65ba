#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "core/runtime/Fatal.h"

namespace mivora::text {
namespace {

void requireSuccess(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    fatal(std::string("ICU cannot provide ") + what + ": " + u_errorName(status));
  }
}

using NormalizerGetter = const icu::Normalizer2* (*)(UErrorCode&);

const icu::Normalizer2& loadNormalizer(NormalizerGetter get, const char* what) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = get(status);
  requireSuccess(status, what);
  return *normalizer;
}

const icu::Normalizer2& nfcNormalizer() {
  static const icu::Normalizer2& instance =
      loadNormalizer(&icu::Normalizer2::getNFCInstance, "the NFC normalizer");
  return instance;
}

const icu::Normalizer2& nfdNormalizer() {
  static const icu::Normalizer2& instance =
      loadNormalizer(&icu::Normalizer2::getNFDInstance, "the NFD normalizer");
  return instance;
}

icu::UnicodeString normalized(const icu::Normalizer2& normalizer, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = normalizer.normalize(text, status);
  requireSuccess(status, "normalization");
  return out;
}

// A BreakIterator is not thread-safe, so every thread gets its own. It keeps a reference to
// the last text it was given; callers always set new text before using it.
icu::BreakIterator& graphemeIterator() {
  thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    requireSuccess(status, "the grapheme break iterator");
    return created;
  }();
  return *iterator;
}

icu::BreakIterator& graphemeIterator(const icu::UnicodeString& text) {
  icu::BreakIterator& iterator = graphemeIterator();
  iterator.setText(text);
  return iterator;
}

// Over the bytes of valid UTF-8 text themselves, read a few characters at a time.
icu::BreakIterator& graphemeIterator(UText* text) {
  icu::BreakIterator& iterator = graphemeIterator();
  UErrorCode status = U_ZERO_ERROR;
  iterator.setText(text, status);
  requireSuccess(status, "a break iterator over UTF-8");
  return iterator;
}

// The code point that starts at byte `at` of the text (negative for an invalid sequence) and
// its length in bytes. Decodes a few bytes only, so the offsets stay small whatever the length.
std::pair<UChar32, std::size_t> codePointAt(std::string_view utf8, std::size_t at) {
  constexpr std::size_t kLongestSequence = 4;
  const auto* data = reinterpret_cast<const uint8_t*>(utf8.data()) + at;
  const auto window = static_cast<int32_t>(std::min(utf8.size() - at, kLongestSequence));
  int32_t length = 0;
  UChar32 codePoint = 0;
  U8_NEXT(data, length, window, codePoint);
  return {codePoint, static_cast<std::size_t>(length)};
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Between two ASCII characters other than CR LF there is always a boundary between user-
// perceived characters, whatever comes before or after them: a text is counted in pieces cut
// there, of at least this many bytes.
constexpr std::size_t kCountedPieceBytes = 64 * 1024;

// Where the piece that starts at `start` ends: at the first such boundary at least
// kCountedPieceBytes on, or at the end of the text when there is none.
std::size_t countedPieceEnd(std::string_view utf8, std::size_t start) {
  for (std::size_t at = start + kCountedPieceBytes; at < utf8.size(); ++at) {
    const auto before = static_cast<unsigned char>(utf8[at - 1]);
    const auto after = static_cast<unsigned char>(utf8[at]);
    if (before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n')) return at;
  }
  return utf8.size();
}

// The user-perceived characters of valid UTF-8 whose code points are all below U+0300: one for
// each code point, CR LF counting as one.
std::size_t singleCodePointCharacters(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    if (isContinuationByte(utf8[at])) continue;
    if (utf8[at] == '\n' && at > 0 && utf8[at - 1] == '\r') continue;
    ++count;
  }
  return count;
}

// The user-perceived characters of valid UTF-8, read in place.
std::size_t icuGraphemeCount(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  requireSuccess(status, "a text over UTF-8");
  icu::BreakIterator& iterator = graphemeIterator(&text);
  std::size_t count = 0;
  for (iterator.first(); iterator.next() != icu::BreakIterator::DONE;) ++count;
  utext_close(&text);
  return count;
}

bool hasCategory(char32_t codePoint, uint32_t categoryMask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & categoryMask) != 0;
}

bool isValidCodePoint(char32_t codePoint) {
  return codePoint <= 0x10FFFF && !U_IS_SURROGATE(codePoint);
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Below U+0300 (UTF-8 lead bytes under 0xCC) no code point extends a user-perceived character,
// so each is one of its own; the one exception, CR LF, is not part of a word either way.
bool hasOnlySingleCodePointCharacters(std::string_view utf8) {
  return std::ranges::all_of(utf8, [](char c) { return static_cast<unsigned char>(c) < 0xCC; });
}

std::vector<std::string> asciiWords(std::string_view ascii, bool lower) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < ascii.size()) {
    while (start < ascii.size() && !isAsciiLetterOrDigit(ascii[start])) ++start;
    std::size_t end = start;
    while (end < ascii.size() && isAsciiLetterOrDigit(ascii[end])) ++end;
    if (end > start) words.emplace_back(ascii.substr(start, end - start));
    start = end;
  }
  if (lower) {
    for (std::string& word : words) {
      for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
  }
  return words;
}

}  // namespace

bool isAscii(std::string_view bytes) {
  // Eight bytes at a time: long texts (captured screen text) are tested on every search.
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowercased(std::string_view utf8) {
  // Plain ASCII lower-cases byte by byte to the same result; ICU's conversions to and from
  // UTF-16 cost far more than the mapping itself.
  if (isAscii(utf8)) {
    std::string lowered(utf8);
    for (char& c : lowered) {
      // Without a branch, so the loop is vectorised.
      c = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
    }
    return lowered;
  }
  icu::UnicodeString text = toUnicode(utf8);
  return toUtf8(text.toLower(icu::Locale::getRoot()));
}

std::size_t graphemeCount(std::string_view utf8) {
  if (!isValidUtf8(utf8)) {
    const icu::UnicodeString text = toUnicode(utf8);
    icu::BreakIterator& iterator = graphemeIterator(text);
    std::size_t count = 0;
    for (iterator.first(); iterator.next() != icu::BreakIterator::DONE;) ++count;
    return count;
  }
  // Valid text is read where it is, a piece at a time: a copied log file is never converted
  // whole, and its plain pieces are counted without ICU.
  std::size_t count = 0;
  for (std::size_t start = 0; start < utf8.size();) {
    const std::size_t end = countedPieceEnd(utf8, start);
    const std::string_view piece = utf8.substr(start, end - start);
    count += hasOnlySingleCodePointCharacters(piece) ? singleCodePointCharacters(piece)
                                                     : icuGraphemeCount(piece);
    start = end;
  }
  return count;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count) {
  const icu::UnicodeString text = toUnicode(utf8);
  icu::BreakIterator& iterator = graphemeIterator(text);
  int32_t end = iterator.first();
  for (std::size_t taken = 0; taken < count; ++taken) {
    const int32_t next = iterator.next();
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  return toUtf8(text.tempSubString(0, end));
}

bool isLetter(char32_t codePoint) { return hasCategory(codePoint, U_GC_L_MASK); }

bool isNumber(char32_t codePoint) { return hasCategory(codePoint, U_GC_N_MASK); }

bool isMark(char32_t codePoint) { return hasCategory(codePoint, U_GC_M_MASK); }

bool isLetterOrDigit(char32_t codePoint) {
  return hasCategory(codePoint, U_GC_L_MASK | U_GC_ND_MASK);
}

// u_isUWhiteSpace is the White_Space property; u_isWhitespace would leave out no-break spaces.
bool isWhitespace(char32_t codePoint) {
  return u_isUWhiteSpace(static_cast<UChar32>(codePoint));
}

std::string nfc(std::string_view utf8) {
  return toUtf8(normalized(nfcNormalizer(), toUnicode(utf8)));
}

bool nfcEqual(std::string_view a, std::string_view b) {
  const icu::Normalizer2& normalizer = nfcNormalizer();
  return normalized(normalizer, toUnicode(a)) == normalized(normalizer, toUnicode(b));
}

std::string trimmedWhitespace(std::string_view utf8) {
  const icu::UnicodeString text = toUnicode(utf8);
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && isWhitespace(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    const int32_t last = text.moveIndex32(end, -1);
    if (!isWhitespace(text.char32At(last))) break;
    end = last;
  }
  return toUtf8(text.tempSubStringBetween(start, end));
}

std::string_view trimmedWhitespaceView(std::string_view utf8) {
  std::size_t start = 0;
  while (start < utf8.size()) {
    const auto [codePoint, length] = codePointAt(utf8, start);
    if (codePoint < 0 || !isWhitespace(static_cast<char32_t>(codePoint))) break;
    start += length;
  }
  std::size_t end = utf8.size();
  while (end > start) {
    constexpr std::size_t kLongestSequence = 4;
    std::size_t last = end - 1;
    while (last > start && end - last < kLongestSequence && isContinuationByte(utf8[last])) --last;
    const auto [codePoint, length] = codePointAt(utf8.substr(0, end), last);
    if (codePoint < 0 || last + length != end || !isWhitespace(static_cast<char32_t>(codePoint)))
      break;
    end = last;
  }
  return utf8.substr(start, end - start);
}

namespace {

bool isSpaceOrTab(UChar32 codePoint) {
  return codePoint == '\t' || u_charType(codePoint) == U_SPACE_SEPARATOR;
}

}  // namespace

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string_view trimmedSpacesAndTabs(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 codePoint = 0;
    U8_NEXT(bytes, next, length, codePoint);
    if (!isSpaceOrTab(codePoint)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 codePoint = 0;
    U8_PREV(bytes, start, previous, codePoint);
    if (!isSpaceOrTab(codePoint)) break;
    end = previous;
  }
  return utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string folded(std::string_view utf8) {
  icu::UnicodeString text = toUnicode(utf8);
  const icu::UnicodeString decomposed = normalized(nfdNormalizer(), text.foldCase());
  icu::UnicodeString withoutMarks;
  for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 codePoint = decomposed.char32At(i);
    if (!isMark(static_cast<char32_t>(codePoint))) withoutMarks.append(codePoint);
  }
  return toUtf8(normalized(nfcNormalizer(), withoutMarks));
}

namespace {

// The code point of the UTF-8 sequence at `at` (negative for a broken one) and the bytes it
// takes: ICU walks 32-bit offsets, so one character at a time keeps them small whatever the
// text's length.
struct Utf8Step {
  UChar32 codePoint = 0;
  std::int64_t length = 0;
};
Utf8Step utf8StepAt(const std::uint8_t* data, std::int64_t at, std::int64_t length) {
  constexpr std::int64_t kLongestSequence = 4;
  if (data[at] < 0x80) return {data[at], 1};
  UChar32 codePoint = 0;
  std::int32_t offset = 0;
  const auto window = static_cast<std::int32_t>(std::min(length - at, kLongestSequence));
  U8_NEXT(data + at, offset, window, codePoint);
  return {codePoint, offset};
}

// The bytes with each broken sequence replaced by U+FFFD, as ICU's conversions replace it.
std::string withBrokenSequencesReplaced(std::string_view bytes) {
  std::string repaired;
  repaired.reserve(bytes.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t at = 0; at < length;) {
    const Utf8Step step = utf8StepAt(data, at, length);
    if (step.codePoint < 0) {
      repaired += "\uFFFD";
    } else {
      repaired.append(bytes.substr(static_cast<std::size_t>(at),
                                   static_cast<std::size_t>(step.length)));
    }
    at += step.length;
  }
  return repaired;
}

// Where the run of ASCII bytes that starts at `at` ends, read eight bytes at a time: most
// copied text is ASCII, and a byte at a time took a fifth of a second for 100 MB.
std::int64_t asciiRunEnd(const std::uint8_t* data, std::int64_t at, std::int64_t length) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  while (at + 8 <= length) {
    std::memcpy(&word, data + at, sizeof word);
    if ((word & kHighBits) != 0) break;
    at += 8;
  }
  while (at < length && data[at] < 0x80) ++at;
  return at;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t at = 0; at < length;) {
    at = asciiRunEnd(data, at, length);
    if (at == length) break;
    const Utf8Step step = utf8StepAt(data, at, length);
    if (step.codePoint < 0) return false;
    at += step.length;
  }
  return true;
}

std::string repairedUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return withBrokenSequencesReplaced(bytes);
}

void repairUtf8(std::string& bytes) {
  if (isValidUtf8(bytes)) return;
  bytes = withBrokenSequencesReplaced(bytes);
}

bool isAllWhitespace(std::string_view utf8) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int64_t>(utf8.size());
  for (std::int64_t at = 0; at < length;) {
    const Utf8Step step = utf8StepAt(data, at, length);
    if (step.codePoint < 0 || !isWhitespace(static_cast<char32_t>(step.codePoint))) return false;
    at += step.length;
  }
  return true;
}

std::u32string codePoints(std::string_view utf8) {
  const icu::UnicodeString text = toUnicode(utf8);
  std::u32string out;
  out.reserve(static_cast<std::size_t>(text.length()));
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    out.push_back(static_cast<char32_t>(text.char32At(i)));
  }
  return out;
}

std::vector<std::string> words(std::string_view utf8, WordCase letterCase, WordRules rules) {
  if (isAscii(utf8)) return asciiWords(utf8, letterCase != WordCase::kept);
  std::string mapped = letterCase == WordCase::folded    ? folded(utf8)
                       : letterCase == WordCase::lowered ? lowercased(utf8)
                                                         : std::string(utf8);
  if (rules.composed && letterCase != WordCase::folded) mapped = nfc(mapped);
  const icu::UnicodeString text = toUnicode(mapped);
  const uint32_t wordMask = U_GC_L_MASK | (rules.anyNumber ? U_GC_N_MASK : U_GC_ND_MASK);
  const bool byCharacters = rules.wholeCharacters && !hasOnlySingleCodePointCharacters(mapped);
  icu::BreakIterator* characters = byCharacters ? &graphemeIterator(text) : nullptr;
  if (characters != nullptr) characters->first();

  std::vector<std::string> words;
  int32_t wordStart = 0;
  const auto endWord = [&](int32_t end) {
    if (end > wordStart) words.push_back(toUtf8(text.tempSubStringBetween(wordStart, end)));
  };
  for (int32_t start = 0; start < text.length();) {
    const int32_t end = characters != nullptr ? characters->next() : text.moveIndex32(start, 1);
    if (!hasCategory(static_cast<char32_t>(text.char32At(start)), wordMask)) {
      endWord(start);
      wordStart = end;
    }
    start = end;
  }
  endWord(text.length());
  return words;
}

std::string percentEncoded(std::string_view bytes, std::string_view plainPunctuation) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size());
  for (const char c : bytes) {
    if (isAsciiLetterOrDigit(c) || plainPunctuation.find(c) != std::string_view::npos) {
      encoded += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0xF];
  }
  return encoded;
}

std::string utf8(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (const char32_t codePoint : codePoints) appendUtf8(out, codePoint);
  return out;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  uint8_t bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, isValidCodePoint(codePoint) ? codePoint : U'\uFFFD');
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

}  // namespace mivora::text
