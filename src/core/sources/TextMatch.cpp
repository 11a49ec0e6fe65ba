#include "core/sources/TextMatch.h"

#include <array>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora::TextMatch {
namespace {

constexpr std::array<std::string_view, 4> kSuffixes = {"ing", "ed", "es", "s"};
constexpr std::size_t kMinimumStem = 3;
constexpr std::size_t kStemPrefixTermLength = 4;
constexpr std::size_t kTypoTermLength = 5;

struct Word {
  std::string text;
  std::u32string characters;
  std::string stem;
};

Word wordOf(std::string text) {
  Word word{.text = std::move(text)};
  word.characters = text::codePoints(word.text);
  word.stem = stem(word.text);
  return word;
}

bool isOneTypoAway(const Word& word, const Word& term) {
  if (term.characters.size() < kTypoTermLength || word.characters.empty()) return false;
  if (word.characters.front() != term.characters.front()) return false;
  const auto longer = std::max(word.characters.size(), term.characters.size());
  const auto shorter = std::min(word.characters.size(), term.characters.size());
  if (longer - shorter > 1) return false;
  return QueryAnalyzer::damerauDistance(text::utf8(word.characters),
                                        text::utf8(term.characters)) <= 1;
}

bool matches(const Word& word, const Word& term) {
  if (word.text.starts_with(term.text)) return true;
  if (word.stem == term.stem) return true;
  if (term.characters.size() >= kStemPrefixTermLength && word.text.starts_with(term.stem)) return true;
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
  for (auto& word : words(text)) textWords.push_back(wordOf(std::move(word)));
  std::size_t matched = 0;
  for (const auto& term : terms) {
    const Word termWord = wordOf(text::lowercased(term));
    for (const auto& word : textWords) {
      if (matches(word, termWord)) {
        ++matched;
        break;
      }
    }
  }
  return matched;
}

}  // namespace mivora::TextMatch
