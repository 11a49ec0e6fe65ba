#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/RerankResult.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/ranking/CandidateRetriever.h"
#include "core/ranking/HybridRanker.h"

namespace mivora {

class Clock;
class SearchProfiler;
class UserSettings;
class DecisionEngine;

// The last ranking pass of a search: asks the local model, through the decision engine, how
// well each candidate of the rerank pool fits the query, blends that with the hybrid ranker's
// signals and returns the new order, tagging "viza" where the model is sure. Every failure
// inside ends in the unchanged list, with the reason why it is unchanged. It also warms the
// model up when the launcher opens.
//
// The platform has no on-device sentence embedding, so no semantic score is computed: the
// hybrid ranker's lexical value stands in for it. Blocking; any thread but the main one.
class VizaIntentReranker {
 public:
  static constexpr double kMinimumRelevance = 0.15;
  static constexpr double kConfidentRelevance = 0.65;
  static constexpr std::size_t kWarmUpChunkSize = 16;
  static constexpr std::size_t kWarmUpRerankCount = 5;

  // What the warm-up reads; the sources live above this layer and are handed in.
  struct WarmUpSources {
    std::function<std::vector<SearchCandidate>()> applications;
    // The most recently modified files, newest first, at most `limit`.
    std::function<std::vector<SearchCandidate>(int limit)> recentFiles;
  };

  // The search intent of a query typed at a time.
  using IntentPlanner = std::function<SearchIntent(std::string_view query, Date at)>;

  struct Services {
    std::shared_ptr<DecisionEngine> engine;
    CandidateRetriever retriever;
    HybridRanker hybridRanker;
    std::shared_ptr<const UserSettings> settings;  // the Local AI and files switches
    std::shared_ptr<const Clock> clock;            // the warm-up's reference date
    SearchProfiler* profiler = nullptr;            // takes each rerank's latency; outlives this
    IntentPlanner planIntent;                      // the intent of a query given none
  };

  explicit VizaIntentReranker(Services services);

  // `intent` absent: the plan's intent for the query at the context's reference date. Never
  // throws.
  RerankResult rerank(const std::string& query, const std::optional<SearchIntent>& intent,
                      const std::vector<SearchCandidate>& candidates,
                      const SearchContext& context) const;

  // Loads the model and arms its idle unload, then reranks the first few warm-up candidates
  // with the query "open" so the first real rerank finds everything ready. Reports nothing.
  void prepareForSearch(int recentFileCount, const WarmUpSources& sources) const;

 private:
  Services services_;
};

}  // namespace mivora
