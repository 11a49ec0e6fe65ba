#include "core/localai/SearchProfiler.h"

#include <algorithm>

namespace mivora {

SearchProfiler& SearchProfiler::shared() {
  static SearchProfiler profiler;
  return profiler;
}

SearchDiagnosticsSnapshot SearchProfiler::snapshot() const {
  std::lock_guard guard(lock_);
  return values_;
}

void SearchProfiler::recordModelLoad(double durationMs, std::int64_t memBefore,
                                     std::int64_t memAfter) {
  std::lock_guard guard(lock_);
  values_.modelLoadMs = durationMs;
  values_.memoryBeforeLoadBytes = memBefore;
  values_.memoryAfterLoadBytes = memAfter;
  values_.peakMemoryBytes = std::max(values_.peakMemoryBytes, memAfter);
}

void SearchProfiler::recordRerank(double durationMs, int candidateCount, int batchSize,
                                  bool isCold) {
  std::lock_guard guard(lock_);
  values_.rerankMs = durationMs;
  values_.candidateCount = candidateCount;
  values_.batchSize = batchSize;
  (isCold ? values_.coldQueryMs : values_.warmQueryMs) = durationMs;
}

void SearchProfiler::recordCacheHit() {
  std::lock_guard guard(lock_);
  ++values_.cacheHits;
}

void SearchProfiler::recordCacheMiss() {
  std::lock_guard guard(lock_);
  ++values_.cacheMisses;
}

void SearchProfiler::recordCancellation() {
  std::lock_guard guard(lock_);
  ++values_.cancelledRequests;
}

void SearchProfiler::recordUnload(std::int64_t memAfter) {
  std::lock_guard guard(lock_);
  values_.memoryAfterUnloadBytes = memAfter;
}

void SearchProfiler::reset() {
  std::lock_guard guard(lock_);
  SearchDiagnosticsSnapshot cleared;
  cleared.memoryBeforeLoadBytes = values_.memoryBeforeLoadBytes;
  cleared.memoryAfterLoadBytes = values_.memoryAfterLoadBytes;
  cleared.peakMemoryBytes = values_.peakMemoryBytes;
  cleared.memoryAfterUnloadBytes = values_.memoryAfterUnloadBytes;
  values_ = cleared;
}

}  // namespace mivora
