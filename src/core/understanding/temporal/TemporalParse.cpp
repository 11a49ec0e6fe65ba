#include "core/understanding/temporal/TemporalParse.h"

#include <algorithm>

namespace mivora {

std::vector<PhraseWords> preparedPhrases(const std::vector<std::string>& phrases) {
  std::vector<PhraseWords> prepared;
  prepared.reserve(phrases.size());
  for (const std::string& phrase : phrases) {
    PhraseWords words;
    std::size_t start = 0;
    while (start < phrase.size()) {
      const std::size_t end = std::min(phrase.find(' ', start), phrase.size());
      if (end > start) words.push_back(phrase.substr(start, end - start));
      start = end + 1;
    }
    prepared.push_back(std::move(words));
  }
  std::stable_sort(prepared.begin(), prepared.end(),
                   [](const PhraseWords& a, const PhraseWords& b) { return a.size() > b.size(); });
  return prepared;
}

TemporalParse::TemporalParse(std::vector<std::string> words, std::vector<std::string> tokens)
    : words_(std::move(words)), tokens_(std::move(tokens)), consumed_(words_.size(), false) {}

void TemporalParse::consume(std::size_t position) {
  if (position < consumed_.size()) consumed_[position] = true;
}

void TemporalParse::consume(std::span<const std::size_t> positions) {
  for (const std::size_t position : positions) consume(position);
}

std::optional<TemporalParse::PhraseHit> TemporalParse::find(
    const std::vector<PhraseWords>& phrases) const {
  for (std::size_t index = 0; index < words_.size(); ++index) {
    if (words_[index].empty()) continue;
    for (const PhraseWords& phrase : phrases) {
      if (index + phrase.size() > words_.size()) continue;
      if (matchesAt(phrase, index)) return PhraseHit{index, &phrase};
    }
  }
  return std::nullopt;
}

bool TemporalParse::matchesAt(const PhraseWords& phrase, std::size_t index) const {
  std::size_t position = index;
  for (const std::string& phraseWord : phrase) {
    while (position < words_.size() && words_[position].empty()) ++position;
    if (position >= words_.size() || words_[position] != phraseWord || consumed_[position]) {
      return false;
    }
    ++position;
  }
  return true;
}

std::vector<std::size_t> TemporalParse::span(const PhraseWords& phrase, std::size_t index) const {
  std::vector<std::size_t> positions;
  if (phrase.empty()) return positions;
  std::size_t position = index;
  for (std::size_t n = 0; n < phrase.size() && position < words_.size(); ++n) {
    while (position < words_.size() && words_[position].empty()) positions.push_back(position++);
    if (position < words_.size()) positions.push_back(position++);
  }
  while (position < words_.size() && words_[position].empty()) positions.push_back(position++);
  return positions;
}

TemporalMatch TemporalParse::match(DateInterval interval) const {
  TemporalMatch result{.interval = interval};
  for (std::size_t position = 0; position < consumed_.size(); ++position) {
    if (consumed_[position]) result.consumedTokens.insert(tokens_[position]);
  }
  return result;
}

}  // namespace mivora
