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

char32_t firstCharacter(std::string_view word) {
  if (word.empty()) return U'\0';
  if (static_cast<unsigned char>(word.front()) < 0x80) return static_cast<char32_t>(word.front());
  return text::codePoints(word).front();
}

}  // namespace

namespace {

// One word of a term, with what the tests need of it worked out once.
struct Piece {
  std::string text;
  std::string stem;
  std::size_t characters;
  char32_t first;
};

Piece pieceOf(std::string_view word) {
  std::string lowered = text::lowercased(word);
  const std::u32string characters = text::codePoints(lowered);
  std::string stemmed = stem(lowered);
  return {std::move(lowered), std::move(stemmed), characters.size(),
          characters.empty() ? U'\0' : characters.front()};
}

}  // namespace

// A term of one word is matched whole; a term that the word rule cuts in several
// ("mysql_upgrade", "q3-review") is matched as its words, in a row, as the text is cut alike.
struct Terms::Term {
  std::vector<Piece> pieces;
};

namespace {

using Term = Terms::Term;

Term termOf(std::string_view term) {
  const std::vector<std::string> termWords = words(term);
  if (termWords.size() < 2) return {{pieceOf(term)}};
  Term made;
  for (const std::string& word : termWords) made.pieces.push_back(pieceOf(word));
  return made;
}

// The length in bytes of the word's stem, which is always a prefix of the word.
std::size_t stemLength(std::string_view word, std::size_t characters) {
  for (const std::string_view suffix : kSuffixes) {
    if (word.ends_with(suffix) && characters - suffix.size() >= kMinimumStem) {
      return word.size() - suffix.size();
    }
  }
  return word.size();
}

// A word of the text; its length and stem are worked out when a test first needs them.
class Word {
 public:
  explicit Word(std::string_view text) : text_(text) {}
  std::string_view text() const { return text_; }
  bool hasStem(std::string_view stem) {
    if (!stemLength_) stemLength_ = stemLength(text_, characters());
    return *stemLength_ == stem.size() && text_.starts_with(stem);
  }
  std::size_t characters() {
    if (!characters_) characters_ = characterCount(text_);
    return *characters_;
  }

 private:
  std::string_view text_;
  std::optional<std::size_t> stemLength_;
  std::optional<std::size_t> characters_;
};

bool isOneTypoAway(Word& word, const Piece& term) {
  if (term.characters < kTypoTermLength || word.text().empty()) return false;
  const std::size_t length = word.characters();
  if (std::max(length, term.characters) - std::min(length, term.characters) > 1) return false;
  if (firstCharacter(word.text()) != term.first) return false;
  return QueryAnalyzer::damerauDistance(word.text(), term.text, 1) <= 1;
}

bool matches(Word& word, const Piece& term) {
  if (word.text().starts_with(term.text)) return true;
  if (word.hasStem(term.stem)) return true;
  if (term.characters >= kStemPrefixTermLength && word.text().starts_with(term.stem)) return true;
  return isOneTypoAway(word, term);
}

bool matchesFrom(std::vector<Word>& textWords, std::size_t start, const Term& term) {
  if (start + term.pieces.size() > textWords.size()) return false;
  for (std::size_t k = 0; k < term.pieces.size(); ++k) {
    if (!matches(textWords[start + k], term.pieces[k])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> words(std::string_view text) { return QueryText::words(text); }

std::string stem(std::string_view word) {
  const std::size_t length = characterCount(word);
  for (const std::string_view suffix : kSuffixes) {
    if (word.ends_with(suffix) && length - suffix.size() >= kMinimumStem) {
      return std::string(word.substr(0, word.size() - suffix.size()));
    }
  }
  return std::string(word);
}

std::size_t matchedCount(const std::vector<std::string>& terms, std::string_view text) {
  return Terms(terms).matchedCount(text);
}

Terms::Terms(const std::vector<std::string>& terms) {
  terms_.reserve(terms.size());
  for (const auto& term : terms) terms_.push_back(termOf(term));
}

Terms::~Terms() = default;
Terms::Terms(Terms&&) noexcept = default;
Terms& Terms::operator=(Terms&&) noexcept = default;

std::vector<Terms::WordNeed> Terms::wordNeeds() const {
  std::vector<WordNeed> needs;
  needs.reserve(terms_.size());
  for (const Term& term : terms_) {
    if (term.pieces.empty()) continue;
    const Piece& first = term.pieces.front();
    std::string firstCharacter;
    if (first.first != U'\0') text::appendUtf8(firstCharacter, first.first);
    needs.push_back({.firstCharacter = std::move(firstCharacter),
                     .passes = [first](std::string_view word) {
                       Word candidate(word);
                       return matches(candidate, first);
                     }});
  }
  return needs;
}

std::size_t Terms::matchedCount(std::string_view text) const {
  return matchedCountInWords(words(text));
}

std::size_t Terms::matchedCountInWords(const std::vector<std::string>& lowerCaseWords) const {
  std::vector<Word> textWords(lowerCaseWords.begin(), lowerCaseWords.end());
  std::size_t matched = 0;
  for (const Term& term : terms_) {
    for (std::size_t start = 0; start < textWords.size(); ++start) {
      if (matchesFrom(textWords, start, term)) {
        ++matched;
        break;
      }
    }
  }
  return matched;
}

}  // namespace mivora::TextMatch
