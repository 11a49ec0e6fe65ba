#include "core/capture/VisualEvidenceProcessor.h"

#include <unordered_set>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

// Screen text is mostly ASCII, where folding is lower-casing and every byte one character; ICU
// is asked only for the rest.
bool isAscii(const std::string& text) { return text::isAscii(text); }

std::vector<std::string> runs(const std::string& text) {
  if (isAscii(text)) return text::words(text, text::WordCase::lowered);
  return text::words(text::lowercased(text::folded(text)), text::WordCase::kept,
                     {.wholeCharacters = true});
}

std::string prefix(const std::string& run) {
  if (isAscii(run)) return run.substr(0, VisualEvidenceProcessor::kMaximumTermLength);
  return text::graphemePrefix(run, VisualEvidenceProcessor::kMaximumTermLength);
}

std::size_t characterCount(const std::string& term) {
  return isAscii(term) ? term.size() : text::graphemeCount(term);
}

}  // namespace

std::vector<std::string> VisualEvidenceProcessor::normalizedTerms(
    const std::vector<std::string>& texts) {
  std::vector<std::string> terms;
  std::unordered_set<std::string> taken;
  for (const std::string& text : texts) {
    for (const std::string& run : runs(text)) {
      std::string term = prefix(run);
      if (characterCount(term) <= 1 || !taken.insert(term).second) continue;
      terms.push_back(std::move(term));
      if (terms.size() == kMaximumTerms) return terms;
    }
  }
  return terms;
}

}  // namespace mivora
