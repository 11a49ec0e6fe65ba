#include "core/files/PreviewSnippet.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/runtime/Fatal.h"
#include "core/runtime/Text.h"

namespace mivora::PreviewSnippet {
namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::size_t kMinTermCharacters = 2;
// A window that starts inside a word starts after the word instead when a space comes
// within this many characters.
constexpr std::size_t kWordStartReach = 15;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The text, case-folded and without diacritics, one code point at a time, each folded code
// point remembering the bytes of the original code point it came from.
struct FoldedText {
  std::u32string codePoints;
  std::vector<std::size_t> sourceStart;
  std::vector<std::size_t> sourceEnd;
};

const icu::Normalizer2& decomposer() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || nfd == nullptr) fatal("ICU has no NFD normalizer");
    return nfd;
  }();
  return *instance;
}

void appendFoldedPiece(char32_t piece, std::size_t start, std::size_t end, FoldedText& out) {
  if (text::isMark(piece)) return;
  out.codePoints.push_back(
      static_cast<char32_t>(u_foldCase(static_cast<UChar32>(piece), U_FOLD_CASE_DEFAULT)));
  out.sourceStart.push_back(start);
  out.sourceEnd.push_back(end);
}

void appendFolded(char32_t codePoint, std::size_t start, std::size_t end, FoldedText& out) {
  if (codePoint < 0x80) {
    const char32_t lower =
        codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
    out.codePoints.push_back(lower);
    out.sourceStart.push_back(start);
    out.sourceEnd.push_back(end);
    return;
  }
  icu::UnicodeString decomposition;
  if (!decomposer().getDecomposition(static_cast<UChar32>(codePoint), decomposition)) {
    appendFoldedPiece(codePoint, start, end, out);
    return;
  }
  for (int32_t i = 0; i < decomposition.length();) {
    const UChar32 piece = decomposition.char32At(i);
    appendFoldedPiece(static_cast<char32_t>(piece), start, end, out);
    i += U16_LENGTH(piece);
  }
}

FoldedText folded(std::string_view text) {
  FoldedText out;
  out.codePoints.reserve(text.size());
  out.sourceStart.reserve(text.size());
  out.sourceEnd.reserve(text.size());
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 codePoint = 0;
    U8_NEXT(bytes, i, length, codePoint);
    const char32_t decoded =
        codePoint < 0 ? kReplacementCharacter : static_cast<char32_t>(codePoint);
    appendFolded(decoded, static_cast<std::size_t>(start), static_cast<std::size_t>(i), out);
  }
  return out;
}

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The earliest occurrence of any usable term; on equal starts the earlier term wins.
std::optional<ByteRange> earliestMatch(std::string_view text,
                                       const std::vector<std::string>& terms) {
  std::optional<FoldedText> haystack;
  std::optional<ByteRange> best;
  for (const std::string& term : terms) {
    if (text::graphemeCount(term) < kMinTermCharacters) continue;
    const std::u32string needle = folded(term).codePoints;
    if (needle.empty()) continue;
    if (!haystack) haystack = folded(text);
    const std::size_t found = haystack->codePoints.find(needle);
    if (found == std::u32string::npos) continue;
    const ByteRange match{haystack->sourceStart[found],
                          haystack->sourceEnd[found + needle.size() - 1]};
    if (!best || match.start < best->start) best = match;
  }
  return best;
}

// The byte offsets at which the text's characters begin, followed by the text's size.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
  thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !created) fatal("ICU has no character break iterator");
    return created;
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText* utf8 = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  iterator->setText(utf8, status);
  std::vector<std::size_t> boundaries;
  if (U_SUCCESS(status)) {
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
      boundaries.push_back(static_cast<std::size_t>(at));
    }
  }
  utext_close(utf8);
  if (boundaries.empty() || boundaries.back() != text.size()) boundaries.push_back(text.size());
  return boundaries;
}

// Index of the character that holds the byte at `offset`.
std::size_t characterHolding(const std::vector<std::size_t>& boundaries, std::size_t offset) {
  const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
  return static_cast<std::size_t>(after - boundaries.begin()) - 1;
}

// Index of the first character that begins at or after `offset`.
std::size_t characterFrom(const std::vector<std::size_t>& boundaries, std::size_t offset) {
  const auto at = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
  return static_cast<std::size_t>(at - boundaries.begin());
}

std::size_t wordStart(std::string_view text, const std::vector<std::size_t>& boundaries,
                      std::size_t start, std::size_t end) {
  const std::size_t last = std::min(end, start + kWordStartReach + 1);
  for (std::size_t index = start; index < last; ++index) {
    if (text.substr(boundaries[index], boundaries[index + 1] - boundaries[index]) == " ") {
      return index + 1;
    }
  }
  return start;
}

}  // namespace

std::optional<std::string> extract(std::string_view text, const std::vector<std::string>& terms,
                                   std::size_t radius) {
  if (text.empty()) return std::nullopt;
  const std::optional<ByteRange> match = earliestMatch(text, terms);
  if (!match) return leading(text, kLeadingLimit);

  const std::vector<std::size_t> boundaries = characterBoundaries(text);
  const std::size_t characters = boundaries.size() - 1;
  const std::size_t matchStart = characterHolding(boundaries, match->start);
  const std::size_t matchEnd = characterFrom(boundaries, match->end);
  const std::size_t windowStart = matchStart > radius ? matchStart - radius : 0;
  const std::size_t windowEnd = std::min(characters, matchEnd + radius);
  const std::size_t shownStart =
      windowStart > 0 ? wordStart(text, boundaries, windowStart, windowEnd) : windowStart;

  std::string result =
      collapse(text.substr(boundaries[shownStart], boundaries[windowEnd] - boundaries[shownStart]));
  if (windowStart > 0) result.insert(0, kEllipsis);
  if (windowEnd < characters) result += kEllipsis;
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<std::string> leading(std::string_view text, std::size_t limit) {
  const std::string collapsed = collapse(text::graphemePrefix(text, 2 * limit));
  if (collapsed.empty()) return std::nullopt;
  if (text::graphemeCount(collapsed) <= limit) return collapsed;
  return text::graphemePrefix(collapsed, limit) + std::string(kEllipsis);
}

std::string collapse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t pieceStart = 0;
  const auto endPiece = [&](std::size_t pieceEnd) {
    if (pieceEnd <= pieceStart) return;
    if (!out.empty()) out += ' ';
    out.append(text.substr(pieceStart, pieceEnd - pieceStart));
  };
  for (int32_t i = 0; i < length;) {
    const auto start = static_cast<std::size_t>(i);
    UChar32 codePoint = 0;
    U8_NEXT(bytes, i, length, codePoint);
    if (codePoint >= 0 && text::isWhitespace(static_cast<char32_t>(codePoint))) {
      endPiece(start);
      pieceStart = static_cast<std::size_t>(i);
    }
  }
  endPiece(static_cast<std::size_t>(length));
  return out;
}

}  // namespace mivora::PreviewSnippet
