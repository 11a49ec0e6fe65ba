#pragma once

namespace mivora {

// The five signals of a contextual result, each meant to lie in 0…1.
struct ContextRankingSignals {
  double evidence = 0;
  double semanticOrOCR = 0;
  double timeProximity = 0;
  double usageAffinity = 0;
  double lexical = 0;

  // The weighted sum (0.35, 0.25, 0.15, 0.10, 0.15) clamped to 0…1; 0 when it is not a number.
  double score() const;

  friend bool operator==(const ContextRankingSignals&, const ContextRankingSignals&) = default;
};

}  // namespace mivora
