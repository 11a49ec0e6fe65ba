#include "core/capture/EvidenceWords.h"

#include <algorithm>

#include "core/runtime/Text.h"

namespace mivora::evidence_words {

std::string normalized(std::string_view text) {
  if (text::isAscii(text)) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lowered;
  }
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
