#include "core/understanding/analysis/AnalyzerWords.h"

#include <algorithm>

#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryCharacters.h"

namespace mivora {
namespace {

using query_characters::characterCount;

// Below this length a word is a function word only when listed; from it on, a near miss of a
// listed word of that length counts as well.
constexpr std::size_t kMinFuzzyFunctionWordCharacters = 8;
constexpr std::size_t kFunctionWordEdits = 1;
constexpr std::string_view kFolderKind = "folder";

std::vector<AnalyzerWords::RelationPhrase> preparedRelations(
    const QueryLexicon::WordMap& relations) {
  std::vector<AnalyzerWords::RelationPhrase> phrases;
  for (const auto& [phrase, name] : relations) {
    const auto relation = enumFromString<MivoraPlan::Relation>(name);
    std::vector<std::string> words = AnalyzerWords::wordsOf(phrase);
    if (relation && !words.empty()) phrases.push_back({std::move(words), *relation});
  }
  std::stable_sort(phrases.begin(), phrases.end(), [](const auto& left, const auto& right) {
    return left.words.size() > right.words.size();
  });
  return phrases;
}

std::size_t lengthDifference(std::size_t first, std::size_t second) {
  return first > second ? first - second : second - first;
}

}  // namespace

std::vector<std::string> AnalyzerWords::wordsOf(std::string_view phrase) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= phrase.size()) {
    const std::size_t space = std::min(phrase.find(' ', start), phrase.size());
    if (space > start) words.emplace_back(phrase.substr(start, space - start));
    start = space + 1;
  }
  return words;
}

AnalyzerWords::AnalyzerWords(QueryLexicon lexicon)
    : lexicon_(std::move(lexicon)),
      typoVocabulary_(QueryAnalyzer::correctionVocabulary(lexicon_)),
      relationPhrases_(preparedRelations(lexicon_.relations)) {
  for (const std::string& word : lexicon_.functionWords) {
    const std::size_t characters = characterCount(word);
    if (characters >= kMinFuzzyFunctionWordCharacters)
      longFunctionWords_.push_back({word, characters});
  }
  for (const auto& [name, words] : lexicon_.kinds) {
    allKindWords_.insert(words.begin(), words.end());
    if (name == kFolderKind) folderKindWords_.insert(words.begin(), words.end());
    if (const auto category = enumFromString<FileCategory>(name)) {
      kindEntries_.push_back({*category, QueryLexicon::WordSet(words.begin(), words.end())});
    }
  }
}

bool AnalyzerWords::isFunctionWord(std::string_view word) const {
  if (lexicon_.functionWords.contains(word)) return true;
  const std::size_t characters = characterCount(word);
  if (characters < kMinFuzzyFunctionWordCharacters) return false;
  return std::any_of(
      longFunctionWords_.begin(), longFunctionWords_.end(), [&](const LongWord& listed) {
        return lengthDifference(listed.characters, characters) <= kFunctionWordEdits &&
               QueryAnalyzer::damerauDistance(listed.word, word, kFunctionWordEdits) <=
                   kFunctionWordEdits;
      });
}

}  // namespace mivora
