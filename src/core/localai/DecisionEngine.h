#pragma once

#include <cstddef>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/localai/RelevanceResult.h"
#include "core/localai/VizaModelState.h"
#include "core/model/SearchContext.h"
#include "core/ranking/CandidateFeature.h"

namespace mivora {

// A relevance scorer for the reranker: a score from 0 to 1 per candidate id for a query.
// Every call blocks, so callers run it off the main thread. Any thread.
class DecisionEngine {
 public:
  virtual ~DecisionEngine() = default;

  // Where the scores come from right now.
  virtual DecisionEngineMode mode() const = 0;
  // Scores by candidate id; a candidate without a score is absent. Fails when the scores
  // cannot be had (a cancellation, a model that is not ready, a worker failure).
  virtual RelevanceResult scoreRelevance(std::string_view query,
                                         const std::vector<CandidateFeature>& candidates,
                                         const SearchContext& context,
                                         std::stop_token stop = {}) = 0;
  // Whether the scores come from a loaded model at this moment. Never fails.
  virtual bool isModelBacked() = 0;
  // Readies the model ahead of the first search. Never fails. `chunkSize` > 0.
  virtual void warm(const std::vector<CandidateFeature>& candidates, std::size_t chunkSize,
                    std::stop_token stop = {}) = 0;
  // Cancels pending scoring and unloads the model. Never fails.
  virtual void shutdown() = 0;
};

}  // namespace mivora
