#include "core/localai/VizaBatchScheduler.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <span>

#include "core/localai/RelevanceQuestions.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorkerProtocol.h"

namespace mivora {

namespace {

// Marks the model idle when the request leaves, on every path past `markActive`.
class IdleWhenDone {
 public:
  explicit IdleWhenDone(VizaRuntimeManager& runtimeManager) : runtimeManager_(runtimeManager) {
    runtimeManager_.markActive();
  }
  ~IdleWhenDone() { runtimeManager_.markIdle(); }
  IdleWhenDone(const IdleWhenDone&) = delete;
  IdleWhenDone& operator=(const IdleWhenDone&) = delete;

 private:
  VizaRuntimeManager& runtimeManager_;
};

}  // namespace

VizaBatchScheduler::VizaBatchScheduler(double debounceIntervalSeconds, std::size_t maxBatchSize)
    : debounceIntervalSeconds_(debounceIntervalSeconds), maxBatchSize_(maxBatchSize) {}

RelevanceResult VizaBatchScheduler::scheduleRelevanceScoring(
    std::string_view query, const std::vector<CandidateFeature>& candidates,
    const SearchContext& /*context*/, VizaWorkerProtocol& worker,
    VizaRuntimeManager& runtimeManager, const VizaModelConfiguration& config,
    std::stop_token stop) {
  const std::uint64_t generation = beginRequest();
  if (!pauseBeforeRequest(stop) || !isCurrent(generation, stop)) return ScoringError::cancelled();

  const ModelReadyResult ready = runtimeManager.ensureModelReady(config);
  if (!ready) return ScoringError::notReady(ready);
  const IdleWhenDone serving(runtimeManager);
  if (!isCurrent(generation, stop)) return ScoringError::cancelled();

  const auto batch = std::span(candidates).first(std::min(candidates.size(), maxBatchSize_));
  const auto answers = worker.predict(relevance_questions::state(query, batch),
                                      relevance_questions::questions(query, batch));
  if (!answers) return ScoringError::workerFailed(answers.error());
  runtimeManager.markServed();
  if (!isCurrent(generation, stop)) return ScoringError::cancelled();  // its answers are dropped
  return relevance_questions::scores(answers.value(), batch);
}

void VizaBatchScheduler::cancelAll() {
  const std::scoped_lock lock(mutex_);
  ++activeGeneration_;
}

std::uint64_t VizaBatchScheduler::beginRequest() {
  const std::scoped_lock lock(mutex_);
  return ++activeGeneration_;
}

// A pause lets a newer request overtake this one before the model is asked; none by default.
bool VizaBatchScheduler::pauseBeforeRequest(std::stop_token stop) const {
  if (debounceIntervalSeconds_ <= 0) return true;
  std::mutex pauseMutex;
  std::condition_variable_any wake;
  std::unique_lock lock(pauseMutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(debounceIntervalSeconds_),
                [] { return false; });
  return !stop.stop_requested();
}

bool VizaBatchScheduler::isCurrent(std::uint64_t generation, const std::stop_token& stop) const {
  const std::scoped_lock lock(mutex_);
  return activeGeneration_ == generation && !stop.stop_requested();
}

}  // namespace mivora
