#include "core/model/FuzzyMatcher.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/CharacterText.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

// Results of `score`, in the order its rules are tried.
constexpr double kSameText = 1.0;
constexpr double kSameLettersAndNumbers = 0.98;
constexpr double kCompactPrefixBase = 0.88;
constexpr double kCompactPrefixCoverageWeight = 0.1;
constexpr double kCompactSubstring = 0.85;
constexpr double kPrefixBase = 0.85;
constexpr double kPrefixCoverageWeight = 0.15;
constexpr double kSubstringBase = 0.8;
constexpr double kSubstringFloor = 0.7;
constexpr double kSubstringPositionWeight = 0.15;
constexpr double kSubstringMaxPositionPenalty = 0.15;
constexpr double kSubstringCoverageWeight = 0.1;
constexpr double kScatteredLettersFactor = 0.7;

// Word rule: how well one query word fits one target word.
constexpr double kWordEqual = 1.0;
constexpr double kWordPrefix = 0.85;
constexpr double kWordInside = 0.65;
constexpr double kOneEditWeight = 0.9;
constexpr double kTwoEditsWeight = 0.8;
constexpr std::size_t kMinLengthForEdits = 4;     // characters of the longer word
constexpr std::size_t kMinLengthForTwoEdits = 7;  // characters of the longer word
constexpr std::size_t kMaxLengthGapForEdits = 2;  // characters

// Word rule: from the words to the score. Both thresholds must be exceeded, not met.
constexpr double kWordMatchedAbove = 0.4;
constexpr double kCombinedAbove = 0.4;
constexpr double kAllWordsNearExactAverage = 0.95;
constexpr double kAllWordsNearExact = 0.98;
constexpr double kAllWordsCloseAverage = 0.85;
constexpr double kAllWordsClose = 0.92;
constexpr double kSomeWordsFactor = 0.85;

// Subsequence value: every match adds kRunStep × (length of the current run) + 1.
constexpr double kSubsequenceDensityWeight = 0.3;
constexpr double kSubsequenceRunWeight = 0.7;
constexpr double kRunStep = 0.5;

// Byte lengths this far apart give their difference as the edit distance, without a table.
constexpr std::size_t kLengthGapWithoutTable = 3;

double ratio(std::size_t part, std::size_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole);
}

std::size_t difference(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// Greedy in-order match of the pattern's characters in the target, rewarding unbroken runs.
double subsequenceScore(const CharacterText& target, const CharacterText& pattern) {
  const std::size_t length = pattern.size();
  if (length == 0) return 1.0;
  if (target.size() < length) return 0.0;
  std::size_t matched = 0;
  double run = 0;
  double sum = 0;
  for (std::size_t i = 0; i < target.size() && matched < length; ++i) {
    if (target[i] == pattern[matched]) {
      ++run;
      sum += kRunStep * run + 1;
      ++matched;
    } else {
      run = 0;
    }
  }
  if (matched < length) return 0.0;
  const double n = static_cast<double>(length);
  const double unbrokenRunSum = kRunStep / 2 * n * (n + 1) + n;
  return std::min(1.0, kSubsequenceDensityWeight * n / static_cast<double>(target.size()) +
                           kSubsequenceRunWeight * sum / unbrokenRunSum);
}

// The whole query as a prefix or a substring of the target. Only a query without letters and
// numbers ("++", "#") gets a hit here: for any other the letters-and-numbers test answers first.
std::optional<double> plainTextScore(const CharacterText& target, const CharacterText& query) {
  const double coverage = ratio(query.size(), target.size());
  if (target.startsWith(query)) return kPrefixBase + kPrefixCoverageWeight * coverage;
  const std::optional<std::size_t> position = target.find(query);
  if (!position) return std::nullopt;
  const double positionPenalty = std::min(
      kSubstringPositionWeight * ratio(*position, target.size()), kSubstringMaxPositionPenalty);
  return std::max(kSubstringFloor,
                  kSubstringBase - positionPenalty + kSubstringCoverageWeight * coverage);
}

// Typo value of two words of similar length; 0 when they are too short or too far apart.
double editValue(const CharacterText& targetWord, const CharacterText& queryWord) {
  const std::size_t longer = std::max(targetWord.size(), queryWord.size());
  if (longer < kMinLengthForEdits ||
      difference(targetWord.size(), queryWord.size()) > kMaxLengthGapForEdits) {
    return 0;
  }
  const double longerLength = static_cast<double>(longer);
  switch (FuzzyMatcher::editDistance(targetWord.bytes(), queryWord.bytes(), 2)) {
    case 1:
      return kOneEditWeight * (1 - 1 / longerLength);
    case 2:
      return longer >= kMinLengthForTwoEdits ? kTwoEditsWeight * (1 - 2 / longerLength) : 0;
    default:
      return 0;
  }
}

double wordPairValue(const CharacterText& targetWord, const CharacterText& queryWord) {
  if (targetWord == queryWord) return kWordEqual;
  if (targetWord.startsWith(queryWord)) return kWordPrefix;
  if (targetWord.find(queryWord)) return kWordInside;
  return std::max(editValue(targetWord, queryWord), subsequenceScore(targetWord, queryWord));
}

double bestWordValue(const std::vector<CharacterText>& targetWords,
                     const CharacterText& queryWord) {
  double best = 0;
  for (const CharacterText& targetWord : targetWords) {
    best = std::max(best, wordPairValue(targetWord, queryWord));
    if (best == kWordEqual) break;
  }
  return best;
}

}  // namespace

// The forms of a text the rules read, each worked out when a rule first asks for it: a query
// is matched against many names, and may be a pasted line of thousands of characters; a name
// may be matched against each of many words. Each distinct word is numbered, so a word a query
// repeats is matched against a target once. Not to be shared between threads until
// `prepareAll` has filled every form.
class FuzzyMatcher::Prepared::Forms {
 public:
  explicit Forms(std::string_view text) : text_(CharacterText::prepared(text)) {}

  const CharacterText& text() const { return text_; }
  const CharacterText& lettersAndNumbers() const {
    if (!lettersAndNumbers_) lettersAndNumbers_ = text_.lettersAndNumbers();
    return *lettersAndNumbers_;
  }
  // The text's words in order, and the number of the distinct word each is.
  const std::vector<CharacterText>& words() const {
    if (!words_) words_ = text_.words();
    return *words_;
  }
  const std::vector<std::size_t>& distinctWordOf() const {
    if (!distinctWordOf_) numberDistinctWords();
    return *distinctWordOf_;
  }
  std::size_t distinctWords() const {
    if (!distinctWordOf_) numberDistinctWords();
    return distinctWords_;
  }

  // Works out every form now, so that reading any of them later changes nothing.
  void prepareAll() const {
    lettersAndNumbers();
    distinctWordOf();
  }

 private:
  void numberDistinctWords() const {
    std::unordered_map<std::string_view, std::size_t> numbers;
    std::vector<std::size_t> distinctWordOf;
    distinctWordOf.reserve(words().size());
    for (const CharacterText& word : words()) {
      distinctWordOf.push_back(numbers.try_emplace(word.bytes(), numbers.size()).first->second);
    }
    distinctWords_ = numbers.size();
    distinctWordOf_ = std::move(distinctWordOf);
  }

  CharacterText text_;
  mutable std::optional<CharacterText> lettersAndNumbers_;
  mutable std::optional<std::vector<CharacterText>> words_;
  mutable std::optional<std::vector<std::size_t>> distinctWordOf_;
  mutable std::size_t distinctWords_ = 0;
};

namespace {

using Forms = FuzzyMatcher::Prepared::Forms;

// The query's letters and numbers against the target's, punctuation and spaces left out:
// equal, a prefix, or inside.
std::optional<double> lettersAndNumbersScore(const Forms& target,
                                             const CharacterText& compactQuery) {
  if (compactQuery.empty()) return std::nullopt;
  const CharacterText& compactTarget = target.lettersAndNumbers();
  if (compactTarget == compactQuery) return kSameLettersAndNumbers;
  if (compactTarget.startsWith(compactQuery)) {
    return kCompactPrefixBase +
           kCompactPrefixCoverageWeight * ratio(compactQuery.size(), compactTarget.size());
  }
  if (compactTarget.find(compactQuery)) return kCompactSubstring;
  return std::nullopt;
}

// A query longer than this is prepared for each call rather than kept by the thread.
constexpr std::size_t kLongestKeptQueryBytes = 64 * 1024;

// The query's words matched one by one against the target's words, in any order, forgiving
// typos; nothing when too few words fit.
std::optional<double> wordScore(const Forms& target, const Forms& query) {
  const std::vector<CharacterText>& queryWords = query.words();
  if (queryWords.empty()) return std::nullopt;
  const std::vector<CharacterText>& targetWords = target.words();
  std::vector<std::optional<double>> bestOfDistinct(query.distinctWords());
  std::size_t matched = 0;
  double total = 0;
  for (std::size_t i = 0; i < queryWords.size(); ++i) {
    std::optional<double>& known = bestOfDistinct[query.distinctWordOf()[i]];
    if (!known) known = bestWordValue(targetWords, queryWords[i]);
    const double best = *known;
    if (best > kWordMatchedAbove) {
      ++matched;
      total += best;
    }
  }
  if (matched == 0) return std::nullopt;
  const double coverage = ratio(matched, queryWords.size());
  const double average = total / static_cast<double>(queryWords.size());
  const double combined = average * coverage;
  if (combined <= kCombinedAbove) return std::nullopt;
  const bool everyWordMatched = matched == queryWords.size();
  if (everyWordMatched && average >= kAllWordsNearExactAverage) return kAllWordsNearExact;
  if (everyWordMatched && average >= kAllWordsCloseAverage) return kAllWordsClose;
  return combined * kSomeWordsFactor;
}

// White space that is not a line break, the set trimmed before the several-words test.
bool isHorizontalWhitespace(char32_t codePoint) {
  const bool lineBreak = (codePoint >= U'\n' && codePoint <= U'\r') || codePoint == U'\u0085' ||
                         codePoint == U'\u2028' || codePoint == U'\u2029';
  return text::isWhitespace(codePoint) && !lineBreak;
}

// True when a space (U+0020) stands between two characters that are not horizontal white space.
bool hasSeveralWords(const std::u32string& query) {
  const auto first = std::find_if_not(query.begin(), query.end(), isHorizontalWhitespace);
  const auto last = std::find_if_not(query.rbegin(), query.rend(), isHorizontalWhitespace).base();
  return first < last && std::find(first, last, U' ') != last;
}

// The lower-cased query without any white space, in NFC.
CharacterText initialsOfQuery(const std::u32string& query) {
  std::u32string kept;
  kept.reserve(query.size());
  for (const char32_t codePoint : query) {
    if (!text::isWhitespace(codePoint)) kept.push_back(codePoint);
  }
  return CharacterText(text::nfc(text::lowercased(text::utf8(kept))));
}

double scoreAgainst(const Forms& target, const Forms& query) {
  const CharacterText& preparedQuery = query.text();
  if (preparedQuery.empty()) return kSameText;
  const CharacterText& preparedTarget = target.text();
  if (preparedTarget.empty()) return 0.0;
  if (preparedTarget == preparedQuery) return kSameText;
  // "c++", "c#": one letter or number with signs, compared as typed; the letter alone would
  // fit nearly every name.
  if (preparedQuery.size() > 1 && query.lettersAndNumbers().size() == 1) {
    return plainTextScore(preparedTarget, preparedQuery).value_or(0.0);
  }
  if (auto result = lettersAndNumbersScore(target, query.lettersAndNumbers())) return *result;
  if (auto result = plainTextScore(preparedTarget, preparedQuery)) return *result;
  if (auto result = wordScore(target, query)) return *result;
  return kScatteredLettersFactor * subsequenceScore(preparedTarget, preparedQuery);
}

// A target given as it is typed is prepared only when the query is not blank.
double scoreAgainst(std::string_view target, const Forms& query) {
  if (query.text().empty()) return kSameText;
  return scoreAgainst(Forms(target), query);
}

}  // namespace

FuzzyMatcher::Prepared::Prepared(std::string_view text)
    : forms_(std::make_shared<const Forms>(text)) {
  forms_->prepareAll();
}

double FuzzyMatcher::score(std::string_view target, std::string_view query) const {
  if (query.size() > kLongestKeptQueryBytes) return scoreAgainst(target, Forms(query));
  // The query as given, and its forms.
  thread_local std::optional<std::pair<std::string, Forms>> last;
  if (!last || last->first != query) last.emplace(std::string(query), Forms(query));
  return scoreAgainst(target, last->second);
}

double FuzzyMatcher::score(std::string_view target, const Prepared& query) const {
  return scoreAgainst(target, *query.forms_);
}

double FuzzyMatcher::score(const Prepared& target, const Prepared& query) const {
  return scoreAgainst(*target.forms_, *query.forms_);
}

bool FuzzyMatcher::matchesInitials(std::string_view target, std::string_view query) {
  const std::u32string queryCodePoints = text::codePoints(query);
  const CharacterText initials = initialsOfQuery(queryCodePoints);
  if (initials.size() <= 1) return false;
  if (initials.lettersAndNumbers() != initials) return false;
  if (hasSeveralWords(queryCodePoints)) return false;
  const std::vector<CharacterText> words = CharacterText::prepared(target).words();
  if (words.size() < 2) return false;
  std::string firstCharacters;
  for (const CharacterText& word : words) firstCharacters += word[0];
  return text::nfc(firstCharacters) == initials.bytes();
}

std::size_t FuzzyMatcher::editDistance(std::string_view first, std::string_view second,
                                       std::optional<std::size_t> atMost) {
  if (first.empty()) return second.size();
  if (second.empty()) return first.size();
  const std::size_t gap = difference(first.size(), second.size());
  if (gap >= kLengthGapWithoutTable) return gap;
  // The cells further than `band` from the diagonal cost more than `band` edits: every value
  // is capped at `band + 1`, and those cells are never worked out.
  const std::size_t whole = std::max(first.size(), second.size());  // no distance is larger
  const std::size_t band = std::min(atMost.value_or(whole), whole);
  const std::size_t cap = band + 1;
  if (gap > band) return cap;

  // Three rows of the (m + 1) × (n + 1) table are enough: a swap looks two rows back.
  const std::size_t columns = second.size() + 1;
  thread_local std::vector<std::size_t> rows;
  rows.assign(3 * columns, cap);
  std::size_t* twoBack = rows.data();
  std::size_t* previous = twoBack + columns;
  std::size_t* current = previous + columns;
  for (std::size_t j = 0; j < std::min(columns, band + 1); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= first.size(); ++i) {
    const std::size_t low = i > band ? i - band : 0;
    const std::size_t high = std::min(columns - 1, i + band);
    if (low == 0) {
      current[0] = i;
    } else {
      current[low - 1] = cap;
    }
    for (std::size_t j = std::max<std::size_t>(low, 1); j <= high; ++j) {
      const std::size_t cost = first[i - 1] == second[j - 1] ? 0 : 1;
      std::size_t value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i >= 2 && j >= 2 && first[i - 1] == second[j - 2] && first[i - 2] == second[j - 1]) {
        value = std::min(value, twoBack[j - 2] + 1);
      }
      current[j] = std::min(value, cap);
    }
    if (high + 1 < columns) current[high + 1] = cap;
    std::swap(twoBack, previous);  // the old two-rows-back row becomes the next current one
    std::swap(previous, current);
  }
  return previous[columns - 1];
}

}  // namespace mivora
