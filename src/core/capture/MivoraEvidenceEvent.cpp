#include "core/capture/MivoraEvidenceEvent.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/Text.h"

namespace mivora {

MivoraEvidenceEvent MivoraEvidenceEvent::normalized(MivoraEvidenceEvent fields) {
  fields.end = std::max(fields.start, fields.end);
  fields.confidence = clampedConfidence(fields.confidence);
  fields.terms = boundedTerms(std::move(fields.terms));
  return fields;
}

double MivoraEvidenceEvent::clampedConfidence(double confidence) {
  if (std::isnan(confidence)) return 0;
  return std::clamp(confidence, 0.0, 1.0);
}

std::vector<std::string> MivoraEvidenceEvent::boundedTerms(std::vector<std::string> terms) {
  if (terms.size() > kMaximumTerms) terms.resize(kMaximumTerms);
  for (std::string& term : terms) {
    // Cheap test first: a term of at most this many bytes cannot have more characters.
    if (term.size() > kMaximumTermCharacters) term = text::graphemePrefix(term, kMaximumTermCharacters);
  }
  return terms;
}

}  // namespace mivora
