#include "core/capture/EvidenceWords.h"

#include <array>
#include <optional>

#include "core/runtime/Text.h"

namespace mivora::evidence_words {
namespace {

// Below this code point (Latin, Greek and Cyrillic) folding maps each code point on its own:
// case folding is context-free, and once marks are removed nothing there composes again. The
// store folds every row it searches, so these are looked up rather than run through ICU.
constexpr char32_t kTabledEnd = 0x530;

const std::array<std::string, kTabledEnd>& foldedCodePoints() {
  static const auto table = [] {
    std::array<std::string, kTabledEnd> folded;
    for (char32_t codePoint = 0; codePoint < kTabledEnd; ++codePoint)
      folded[codePoint] = text::lowercased(text::folded(text::utf8(std::u32string(1, codePoint))));
    return folded;
  }();
  return table;
}

char asciiLower(unsigned char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The folded text when every code point is tabled; nothing otherwise.
std::optional<std::string> foldedByTable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto& table = foldedCodePoints();
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
      out += asciiLower(lead);
      ++at;
      continue;
    }
    // Two-byte sequences reach U+07FF; only those below the table's end are looked up.
    if ((lead & 0xE0) != 0xC0 || at + 1 >= utf8.size()) return std::nullopt;
    const auto trail = static_cast<unsigned char>(utf8[at + 1]);
    if ((trail & 0xC0) != 0x80) return std::nullopt;
    const char32_t codePoint = (static_cast<char32_t>(lead & 0x1F) << 6) | (trail & 0x3F);
    if (codePoint < 0x80 || codePoint >= kTabledEnd) return std::nullopt;
    out += table[codePoint];
    at += 2;
  }
  return out;
}

}  // namespace

std::string normalized(std::string_view text) {
  if (auto folded = foldedByTable(text)) return std::move(*folded);
  return text::lowercased(text::folded(text));
}

std::unordered_set<std::string> searchableWords(const MivoraEvidenceEvent& event) {
  std::string joined;
  const auto append = [&joined](std::string_view part) {
    if (!joined.empty()) joined += ' ';
    joined += part;
  };
  for (const auto* field : {&event.appName, &event.title, &event.documentPath, &event.sourceURL}) {
    if (*field) append(**field);
  }
  for (const std::string& term : event.terms) append(term);

  std::unordered_set<std::string> words;
  // Folded words are already normalized.
  for (std::string& word : text::words(joined, text::WordCase::folded)) {
    if (!word.empty()) words.insert(std::move(word));
  }
  return words;
}

}  // namespace mivora::evidence_words
