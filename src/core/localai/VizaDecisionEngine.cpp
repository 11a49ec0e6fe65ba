#include "core/localai/VizaDecisionEngine.h"

#include "core/localai/SearchProfiler.h"

#include <algorithm>
#include <span>
#include <utility>

#include "core/localai/VizaBatchScheduler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorkerProtocol.h"

namespace mivora {

VizaDecisionEngine::VizaDecisionEngine(Services services) : services_(std::move(services)) {}

VizaModelConfiguration VizaDecisionEngine::preferred() const {
  return VizaModelConfiguration::preferred(*services_.settings);
}

DecisionEngineMode VizaDecisionEngine::mode() const {
  return services_.runtimeManager->currentMode();
}

RelevanceResult VizaDecisionEngine::scoreRelevance(std::string_view query,
                                                   const std::vector<CandidateFeature>& candidates,
                                                   const SearchContext& context,
                                                   std::stop_token stop) {
  RelevanceScores scores;
  if (candidates.empty()) return scores;
  if (mode() == DecisionEngineMode::deterministicOnly) {
    for (const auto& candidate : candidates) scores[candidate.id] = kNeutralScore;
    return scores;
  }

  SearchProfiler& profiler = services_.profiler ? *services_.profiler : SearchProfiler::shared();
  VizaCache& cache = *services_.cache;
  const std::string modelVersion = preferred().identifier;
  cache.setCurrentModelVersion(modelVersion);
  std::vector<CandidateFeature> misses;
  for (const auto& candidate : candidates) {
    if (const auto verdict = cache.getDecision(query, candidate.id)) {
      scores[candidate.id] = verdict->relevanceScore;
      profiler.recordCacheHit();
    } else {
      misses.push_back(candidate);
      profiler.recordCacheMiss();
    }
  }
  if (misses.empty()) return scores;

  const RelevanceResult answered = services_.batchScheduler->scheduleRelevanceScoring(
      query, misses, context, *services_.worker, *services_.runtimeManager,
      preferred(), stop);
  if (!answered) {
    if (answered.error().isCancellation()) profiler.recordCancellation();
    return answered.error();
  }
  const Date now = services_.clock->now();
  // After a switch of the preferred model during the request it is unknown which model gave
  // the scores: they are used, not remembered under either model's name.
  const bool sameModel = preferred().identifier == modelVersion &&
                         cache.currentModelVersion() == modelVersion;
  for (const auto& [id, score] : answered.value()) {
    if (sameModel) {
      cache.storeDecision(query, id,
                          {.relevanceScore = score, .relationshipScore = 0,
                           .decision = SearchAction::open, .timestamp = now});
    }
    scores[id] = score;
  }
  return scores;
}

bool VizaDecisionEngine::isModelBacked() {
  if (mode() == DecisionEngineMode::deterministicOnly) return false;
  const WorkerStatus status = services_.worker->status();
  return status.isRunning && status.isModelLoaded && !status.isFallback;
}

void VizaDecisionEngine::warm(const std::vector<CandidateFeature>& candidates,
                              std::size_t chunkSize, std::stop_token stop) {
  if (mode() == DecisionEngineMode::deterministicOnly || candidates.empty()) return;
  // A failure stays with the runtime manager; the next search meets it again.
  if (!services_.runtimeManager->ensureModelReady(preferred())) return;
  services_.runtimeManager->markIdle();

  // The interface's warm-up sends nothing; offering the candidates keeps the seam for a worker
  // that learns to use them.
  const std::size_t step = std::max<std::size_t>(chunkSize, 1);
  const std::span all(candidates);
  for (std::size_t start = 0; start < all.size() && !stop.stop_requested(); start += step) {
    std::vector<nlohmann::json> chunk;
    for (const auto& candidate : all.subspan(start, std::min(step, all.size() - start))) {
      chunk.push_back(candidate.toDictionary());
    }
    services_.worker->warm(chunk);
  }
}

void VizaDecisionEngine::shutdown() {
  services_.batchScheduler->cancelAll();
  services_.runtimeManager->unload(/*immediate=*/true);
}

}  // namespace mivora
