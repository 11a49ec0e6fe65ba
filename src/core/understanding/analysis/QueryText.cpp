#include "core/understanding/analysis/QueryText.h"

#include <algorithm>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryCharacters.h"

namespace mivora {

std::vector<std::string> QueryText::words(std::string_view text) {
  return text::words(text, text::WordCase::lowered, {.wholeCharacters = true});
}

bool QueryText::contains(std::string_view text, std::string_view phrase) {
  const std::vector<std::string> phraseWords = words(phrase);
  if (phraseWords.empty()) return false;
  return containsWords(words(text), phraseWords);
}

bool QueryText::containsWords(std::span<const std::string> textWords,
                              std::span<const std::string> phrase) {
  if (phrase.empty()) return false;
  return std::ranges::search(textWords, phrase).begin() != textWords.end();
}

}  // namespace mivora
