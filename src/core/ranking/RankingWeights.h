#pragma once

namespace mivora {

// How the lexical ranker combines its five sub-scores into one score. Each set in use sums
// to 1.
struct RankingWeights {
  double textWeight;
  double timeWeight;
  double typeWeight;
  double contextWeight;
  double usageWeight;

  friend bool operator==(const RankingWeights&, const RankingWeights&) = default;
};

// The launcher's ranker's own weights: every search without keywords, or with a time range.
inline constexpr RankingWeights kLauncherRankingWeights{.textWeight = 0.35,
                                                        .timeWeight = 0.25,
                                                        .typeWeight = 0.2,
                                                        .contextWeight = 0.1,
                                                        .usageWeight = 0.1};

// Replaces the ranker's own weights whole for a keyword search without a time range, where
// the name decides far more than the date.
inline constexpr RankingWeights kTextLedRankingWeights{.textWeight = 0.65,
                                                       .timeWeight = 0.1,
                                                       .typeWeight = 0.12,
                                                       .contextWeight = 0.08,
                                                       .usageWeight = 0.05};

}  // namespace mivora
