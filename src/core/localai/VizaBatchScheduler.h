#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/localai/RelevanceResult.h"
#include "core/model/SearchContext.h"
#include "core/ranking/CandidateFeature.h"

namespace mivora {

class VizaRuntimeManager;
class VizaWorkerProtocol;
struct VizaModelConfiguration;

// Turns a list of candidates into one "predict" request to the worker and its answers into a
// relevance score per candidate: the same yes-or-no question for each, whether it is what the
// user means by the query. Makes the asked model ready first and tells the runtime manager
// when the model serves and when it is idle again. A newer request overtakes an older one: the
// older waits for its reply (the worker is serial) and then fails with a cancellation error.
// Any thread; the lock guards only the generation and is never held across a wait.
class VizaBatchScheduler {
 public:
  static constexpr std::size_t kDefaultMaxBatchSize = 24;

  explicit VizaBatchScheduler(double debounceIntervalSeconds = 0,
                              std::size_t maxBatchSize = kDefaultMaxBatchSize);

  // Scores the first `maxBatchSize` candidates in one request, blocking for the worker. The
  // scores hold each candidate with a usable answer, clamped to 0…1. `context` is not used.
  // Fails with:
  // - a cancellation when a newer request or `cancelAll` overtook this one, or `stop` was
  //   requested, found before loading, after loading and after the reply (a request waiting
  //   for the worker is not interrupted; its answers are dropped);
  // - the runtime manager's error, unchanged, when `config` cannot be made ready (then
  //   neither `markActive` nor `markIdle` is called);
  // - the worker's error when the "predict" exchange fails.
  // Once the model is ready, `markActive` and `markIdle` are each called exactly once.
  RelevanceResult scheduleRelevanceScoring(std::string_view query,
                                           const std::vector<CandidateFeature>& candidates,
                                           const SearchContext& context,
                                           VizaWorkerProtocol& worker,
                                           VizaRuntimeManager& runtimeManager,
                                           const VizaModelConfiguration& config,
                                           std::stop_token stop = {});

  // Overtakes every request in progress: each fails with a cancellation error at its next check.
  void cancelAll();

  double debounceIntervalSeconds() const { return debounceIntervalSeconds_; }
  std::size_t maxBatchSize() const { return maxBatchSize_; }

 private:
  std::uint64_t beginRequest();
  // False when `stop` was requested during the pause.
  bool pauseBeforeRequest(std::stop_token stop) const;
  bool isCurrent(std::uint64_t generation, const std::stop_token& stop) const;

  const double debounceIntervalSeconds_;
  const std::size_t maxBatchSize_;
  mutable std::mutex mutex_;
  std::uint64_t activeGeneration_ = 0;  // guarded by mutex_
};

}  // namespace mivora
