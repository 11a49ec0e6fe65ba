#include "core/sources/TextMatch.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora::TextMatch {
namespace {

constexpr std::array<std::string_view, 4> kSuffixes = {"ing", "ed", "es", "s"};
constexpr std::size_t kMinimumStem = 3;
constexpr std::size_t kStemPrefixTermLength = 4;
constexpr std::size_t kTypoTermLength = 5;

std::size_t characterCount(std::string_view word) {
  return text::isAscii(word) ? word.size() : text::codePoints(word).size();
}

struct Term {
  std::string text;
  std::string stem;
  std::size_t characters;
  char32_t first;
};

Term termOf(std::string_view term) {
  std::string lowered = text::lowercased(term);
  const std::u32string characters = text::codePoints(lowered);
  std::string stemmed = stem(lowered);
  return {std::move(lowered), std::move(stemmed), characters.size(),
          characters.empty() ? U'\0' : characters.front()};
}

// A word of the text; its stem and length are worked out when a test first needs them.
class Word {
 public:
  explicit Word(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  const std::string& stemmed() {
    if (!stem_) stem_ = stem(text_);
    return *stem_;
  }
  std::size_t characters() {
    if (!characters_) characters_ = characterCount(text_);
    return *characters_;
  }

 private:
  std::string text_;
  std::optional<std::string> stem_;
  std::optional<std::size_t> characters_;
};

bool isOneTypoAway(Word& word, const Term& term) {
  if (term.characters < kTypoTermLength || word.text().empty()) return false;
  const std::size_t length = word.characters();
  if (std::max(length, term.characters) - std::min(length, term.characters) > 1) return false;
  if (text::codePoints(word.text()).front() != term.first) return false;
  return QueryAnalyzer::damerauDistance(word.text(), term.text) <= 1;
}

bool matches(Word& word, const Term& term) {
  if (word.text().starts_with(term.text)) return true;
  if (word.stemmed() == term.stem) return true;
  if (term.characters >= kStemPrefixTermLength && word.text().starts_with(term.stem)) return true;
  return isOneTypoAway(word, term);
}

}  // namespace

std::vector<std::string> words(std::string_view text) { return QueryText::words(text); }

std::string stem(std::string_view word) {
  const std::size_t length = text::codePoints(word).size();
  for (const std::string_view suffix : kSuffixes) {
    if (word.ends_with(suffix) && length - suffix.size() >= kMinimumStem) {
      return std::string(word.substr(0, word.size() - suffix.size()));
    }
  }
  return std::string(word);
}

std::size_t matchedCount(const std::vector<std::string>& terms, std::string_view text) {
  std::vector<Word> textWords;
  for (auto& word : words(text)) textWords.emplace_back(std::move(word));
  std::size_t matched = 0;
  for (const auto& term : terms) {
    const Term prepared = termOf(term);
    for (auto& word : textWords) {
      if (matches(word, prepared)) {
        ++matched;
        break;
      }
    }
  }
  return matched;
}

}  // namespace mivora::TextMatch
