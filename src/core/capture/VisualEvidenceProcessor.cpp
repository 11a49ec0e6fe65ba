#include "core/capture/VisualEvidenceProcessor.h"

#include <unordered_set>

#include "core/runtime/Text.h"

namespace mivora {

std::vector<std::string> VisualEvidenceProcessor::normalizedTerms(
    const std::vector<std::string>& texts) {
  std::vector<std::string> terms;
  std::unordered_set<std::string> taken;
  for (const std::string& text : texts) {
    const std::string normalized = text::lowercased(text::folded(text));
    for (const std::string& run :
         text::words(normalized, text::WordCase::kept, {.wholeCharacters = true})) {
      std::string term = text::graphemePrefix(run, kMaximumTermLength);
      if (text::graphemeCount(term) <= 1 || !taken.insert(term).second) continue;
      terms.push_back(std::move(term));
      if (terms.size() == kMaximumTerms) return terms;
    }
  }
  return terms;
}

}  // namespace mivora
