#pragma once

#include <memory>

#include "core/localai/DecisionEngine.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/runtime/Clock.h"

namespace mivora {

class SearchProfiler;
class UserSettings;
class VizaBatchScheduler;
class VizaCache;
class VizaRuntimeManager;
class VizaWorkerProtocol;

// The local model as a relevance scorer: recent verdicts from the decision cache, the misses
// in one request through the batch scheduler, the new verdicts remembered. While the runtime
// manager holds the deterministic mode (memory pressure) every candidate gets the neutral 0.5
// and neither the cache nor the model is touched. Stateless; any thread.
class VizaDecisionEngine final : public DecisionEngine {
 public:
  static constexpr double kNeutralScore = 0.5;

  struct Services {
    std::shared_ptr<VizaWorkerProtocol> worker;
    std::shared_ptr<VizaRuntimeManager> runtimeManager;
    std::shared_ptr<VizaBatchScheduler> batchScheduler;
    std::shared_ptr<VizaCache> cache;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<const UserSettings> settings;  // which model is preferred, read at each use
    // Counts cache hits and misses and cancelled requests; none: the process-wide profiler.
    SearchProfiler* profiler = nullptr;
  };

  explicit VizaDecisionEngine(Services services);

  // The runtime manager's mode.
  DecisionEngineMode mode() const override;

  // No candidates: empty. Deterministic: 0.5 each. Otherwise the cached verdicts of the
  // preferred model's version (the cache's model version is set to the preferred
  // configuration's identifier first, so a switch of model never serves the other's verdicts)
  // and, for the misses, the scheduler's scores, which are then cached. A scheduler failure
  // fails the whole call, cached scores included.
  RelevanceResult scoreRelevance(std::string_view query,
                                 const std::vector<CandidateFeature>& candidates,
                                 const SearchContext& context,
                                 std::stop_token stop = {}) override;

  // Not deterministic, and the worker reports running, loaded and not in fallback. Asks the
  // worker's status, which never starts a worker.
  bool isModelBacked() override;

  // Not deterministic and not empty: makes the preferred model ready and arms its idle unload.
  // A failure to ready it is dropped (and the idle unload not armed).
  void warm(const std::vector<CandidateFeature>& candidates, std::size_t chunkSize,
            std::stop_token stop = {}) override;

  void shutdown() override;

 private:
  VizaModelConfiguration preferred() const;

  const Services services_;
};

}  // namespace mivora
