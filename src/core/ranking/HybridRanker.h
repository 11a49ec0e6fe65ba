#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchCandidate.h"

namespace mivora {

class AppleSemanticMatcher;
struct SearchContext;
struct SearchIntent;

// The weights of the seven signals the hybrid ranker blends. Only their proportions matter.
struct HybridRankingWeights {
  double lexical = 0;
  double filename = 0;
  double temporal = 0;
  double sourceMatch = 0;
  double projectAffinity = 0;
  double appleIntelligence = 0;
  double vizaRelevance = 0;

  // Every weight divided by the sum of all seven; unchanged when the sum is not positive.
  HybridRankingWeights normalized() const;

  friend bool operator==(const HybridRankingWeights&, const HybridRankingWeights&) = default;
};

// Blends the local model's relevance for each rerank-pool candidate with the lexical score,
// a file-name score, a time score, a source-application score, a project score and the
// on-device semantic score, then adds fixed adjustments for exact names and folder requests.
// Reads only its arguments, its weights (set at start-up) and the on-device meaning it was
// given; any thread.
class HybridRanker {
 public:
  static constexpr HybridRankingWeights kDefaultWeights{.lexical = 0.2,
                                                        .filename = 0.15,
                                                        .temporal = 0.15,
                                                        .sourceMatch = 0.1,
                                                        .projectAffinity = 0.1,
                                                        .appleIntelligence = 0.15,
                                                        .vizaRelevance = 0.15};

  // What the on-device semantic score reads at each call: the user's on-device switch and the
  // semantic matcher. Either absent: no on-device score.
  struct OnDeviceMeaning {
    std::function<bool()> isEnabled;
    std::function<std::shared_ptr<const AppleSemanticMatcher>()> matcher;
  };

  explicit HybridRanker(HybridRankingWeights weights = kDefaultWeights,
                        OnDeviceMeaning meaning = {})
      : weights(weights), meaning_(std::move(meaning)) {}

  // The blended score in 0...1. `vizaScore` is the local model's score for the candidate,
  // `appleScore` the caller's on-device semantic score; either may be absent.
  double blend(const SearchCandidate& candidate, std::optional<double> vizaScore,
               const SearchIntent& intent, const SearchContext& context,
               const std::optional<std::string>& query,
               std::optional<double> appleScore = std::nullopt) const;

  // The on-device semantic score, or nothing without an on-device meaning, while the on-device
  // setting is off or when the matcher has no sentence embedding.
  std::optional<double> appleIntelligenceScore(const SearchCandidate& candidate,
                                               const SearchIntent& intent,
                                               const std::optional<std::string>& query) const;

  // The text that stands for a candidate in semantic comparisons: title, subtitle, parent
  // folder name, description, and for a folder " folder directory container".
  static std::string appleTarget(const SearchCandidate& candidate);
  // The query when not empty, else the intent's raw query, else its keywords joined.
  static std::string activeQuery(const std::optional<std::string>& query,
                                 const SearchIntent& intent);
  // Whether folders are asked for, by the intent or by "folder", "dir" or "directory" as a
  // word of the lower-cased query.
  static bool isFolderIntent(const SearchIntent& intent, std::string_view lowerQuery);

  HybridRankingWeights weights;

 private:
  double fileNameScore(const SearchCandidate& candidate, const SearchIntent& intent,
                       const std::string& text, const std::string& strippedQuery,
                       bool exactName) const;

  FuzzyMatcher fuzzyMatcher_;
  OnDeviceMeaning meaning_;
};

}  // namespace mivora
