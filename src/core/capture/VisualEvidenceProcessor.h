#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mivora {

// What on-screen text capture derives from a screenshot. For now the term normalisation that
// the activity history applies to a frame's text.
class VisualEvidenceProcessor {
 public:
  // At most this many terms come out of one normalisation.
  static constexpr std::size_t kMaximumTerms = 768;
  // A term keeps at most this many user-perceived characters.
  static constexpr std::size_t kMaximumTermLength = 96;

  // The search terms of the texts, in order of first appearance: each text folded (case and
  // diacritics) and lower-cased, cut into runs of letters and numbers, each run cut to 96
  // characters; one-character runs and repeats are dropped. Stops at 768 terms.
  // "Café-Menü 2024" and "a café" give cafe, menu, 2024.
  static std::vector<std::string> normalizedTerms(const std::vector<std::string>& texts);
};

}  // namespace mivora
