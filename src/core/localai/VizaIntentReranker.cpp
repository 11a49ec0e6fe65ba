#include "core/localai/VizaIntentReranker.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "core/localai/DecisionEngine.h"
#include "core/localai/RelevanceResult.h"
#include "core/localai/SearchProfiler.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/ranking/CandidateFeature.h"
#include "core/ranking/MatchReasons.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"

namespace mivora {
namespace {

using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The input as it came, with why it stays so.
RerankResult unchanged(const std::vector<SearchCandidate>& candidates,
                       SteadyClock::time_point start, LocalRerankReason reason) {
  RerankResult result;
  result.candidates = candidates;
  result.source = RerankSource::local;
  result.confidence = candidates.empty() ? 0 : candidates.front().localScore();
  result.latencyMs = millisecondsSince(start);
  result.localReason = reason;
  return result;
}

std::vector<CandidateFeature> featuresOf(const std::vector<SearchCandidate>& candidates,
                                         Date referenceDate) {
  std::vector<CandidateFeature> features;
  features.reserve(candidates.size());
  for (const SearchCandidate& candidate : candidates) {
    features.push_back(CandidateFeature::from(candidate, referenceDate));
  }
  return features;
}

// A model whose worker ended waits for its reload, which the runtime makes once its minute is
// over: a pause of the runtime's own, not a failure.
LocalRerankReason reasonOf(const ScoringError& error) {
  const VizaWorkerError* worker = error.workerError();
  if (worker != nullptr && worker->isReloadNotYetDue()) return LocalRerankReason::paused;
  return LocalRerankReason::scoringFailed;
}

double largestScore(const RelevanceScores& scores) {
  double largest = 0;
  for (const auto& [id, score] : scores) largest = std::max(largest, score);
  return largest;
}

// After the sorted pool come the candidates outside it, in input order, each scored no higher
// than the one before it, so none outranks the pool.
void appendOutsidePool(std::vector<SearchCandidate>& sortedPool,
                       const std::vector<SearchCandidate>& input) {
  std::unordered_set<std::string> poolIds;
  for (const SearchCandidate& candidate : sortedPool) poolIds.insert(candidate.id());
  double floor = sortedPool.empty() ? 0 : sortedPool.back().localScore();
  for (const SearchCandidate& candidate : input) {
    if (poolIds.contains(candidate.id())) continue;
    SearchCandidate capped = candidate;
    floor = std::min(candidate.localScore(), floor);
    capped.setLocalScore(floor);
    sortedPool.push_back(std::move(capped));
  }
}

}  // namespace

VizaIntentReranker::VizaIntentReranker(Services services) : services_(std::move(services)) {}

RerankResult VizaIntentReranker::rerank(const std::string& query,
                                        const std::optional<SearchIntent>& givenIntent,
                                        const std::vector<SearchCandidate>& candidates,
                                        const SearchContext& context) const {
  const SteadyClock::time_point start = SteadyClock::now();
  if (!services_.settings->vizaAssistanceEnabled()) {
    return unchanged(candidates, start, LocalRerankReason::off);
  }
  const SearchIntent intent =
      givenIntent ? *givenIntent : services_.planIntent(query, context.referenceDate);
  std::vector<SearchCandidate> pool =
      services_.retriever.filterForReranking(candidates, intent,
                                             services_.retriever.maxRerankCandidates);
  if (pool.size() <= 1) return unchanged(candidates, start, LocalRerankReason::smallPool);
  // Under memory pressure the runtime scores without the model; such an order says nothing.
  if (services_.engine->mode() == DecisionEngineMode::deterministicOnly) {
    return unchanged(candidates, start, LocalRerankReason::paused);
  }

  RelevanceResult scored =
      services_.engine->scoreRelevance(query, featuresOf(pool, context.referenceDate), context);
  if (!scored) return unchanged(candidates, start, reasonOf(scored.error()));
  const RelevanceScores& relevance = scored.value();
  if (relevance.empty() || largestScore(relevance) < kMinimumRelevance) {
    return unchanged(candidates, start, LocalRerankReason::lowScore);
  }
  const bool modelBacked = services_.engine->isModelBacked();
  if (!modelBacked && services_.engine->mode() == DecisionEngineMode::deterministicOnly) {
    return unchanged(candidates, start, LocalRerankReason::paused);
  }

  for (SearchCandidate& candidate : pool) {
    const auto found = relevance.find(candidate.id());
    const std::optional<double> vizaScore =
        found == relevance.end() ? std::nullopt : std::optional(found->second);
    candidate.setLocalScore(
        services_.hybridRanker.blend(candidate, vizaScore, intent, context, query));
    if (modelBacked && vizaScore && *vizaScore >= kConfidentRelevance) {
      candidate = MatchReasons::adding(ReasonTag::viza, std::move(candidate));
    }
  }
  std::stable_sort(pool.begin(), pool.end(), [](const SearchCandidate& a, const SearchCandidate& b) {
    return a.localScore() > b.localScore();
  });
  const int poolSize = static_cast<int>(pool.size());
  appendOutsidePool(pool, candidates);

  RerankResult result;
  result.latencyMs = millisecondsSince(start);
  services_.profiler->recordRerank(result.latencyMs, static_cast<int>(pool.size()), poolSize,
                         /*isCold=*/false);
  result.source = modelBacked ? RerankSource::viza : RerankSource::local;
  result.localReason = modelBacked ? LocalRerankReason::none : LocalRerankReason::notModelBacked;
  result.confidence = pool.empty() ? 0 : pool.front().localScore();
  result.candidates = std::move(pool);
  return result;
}

void VizaIntentReranker::prepareForSearch(int recentFileCount,
                                          const WarmUpSources& sources) const {
  if (!services_.settings->vizaAssistanceEnabled()) return;
  std::vector<SearchCandidate> warmUp;
  if (sources.applications) warmUp = sources.applications();
  if (services_.settings->filesEnabled() && sources.recentFiles) {
    std::vector<SearchCandidate> files = sources.recentFiles(recentFileCount);
    warmUp.insert(warmUp.end(), std::make_move_iterator(files.begin()),
                  std::make_move_iterator(files.end()));
  }
  SearchContext context;
  context.referenceDate = services_.clock->now();
  try {
    services_.engine->warm(featuresOf(warmUp, context.referenceDate), kWarmUpChunkSize);
    if (warmUp.size() < 2) return;
    const std::size_t count = std::min(kWarmUpRerankCount, warmUp.size());
    const std::vector<SearchCandidate> first(warmUp.begin(),
                                             warmUp.begin() + static_cast<std::ptrdiff_t>(count));
    (void)rerank("open", std::nullopt, first, context);
  } catch (...) {
    // A warm-up that fails leaves the first search to load the model.
    FailureReport::shared().note("intent reranker", "the warm-up threw " + currentFailureCause());
  }
}

}  // namespace mivora
