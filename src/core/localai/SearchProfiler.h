#pragma once

#include <cstdint>
#include <mutex>

namespace mivora {

// A copy of the reranker's latest timings and counters (milliseconds, bytes, counts).
struct SearchDiagnosticsSnapshot {
  double modelLoadMs = 0;
  double coldQueryMs = 0;
  double warmQueryMs = 0;
  double rerankMs = 0;
  std::int64_t memoryBeforeLoadBytes = 0;
  std::int64_t memoryAfterLoadBytes = 0;
  std::int64_t peakMemoryBytes = 0;
  std::int64_t memoryAfterUnloadBytes = 0;
  int candidateCount = 0;
  int batchSize = 0;
  int cacheHits = 0;
  int cacheMisses = 0;
  int cancelledRequests = 0;

  friend bool operator==(const SearchDiagnosticsSnapshot&,
                         const SearchDiagnosticsSnapshot&) = default;
};

// The latest timings and counters of the local-model reranker, kept for the debug panel. The
// reranker writes after each rerank that reaches its blending step, the decision engine counts
// its cache's hits and misses and the cancelled requests, the runtime manager times each model
// load and notes the memory around loads and unloads. Each operation is atomic
// with respect to the others; any thread.
class SearchProfiler {
 public:
  static SearchProfiler& shared();

  SearchDiagnosticsSnapshot snapshot() const;

  // The peak keeps the largest after-load figure seen.
  void recordModelLoad(double durationMs, std::int64_t memBefore, std::int64_t memAfter);
  // A cold rerank sets the cold query time, a warm one the warm query time.
  void recordRerank(double durationMs, int candidateCount, int batchSize, bool isCold);
  void recordCacheHit();
  void recordCacheMiss();
  void recordCancellation();
  void recordUnload(std::int64_t memAfter);
  // Zeroes the durations and counters; the memory figures stay.
  void reset();

 private:
  mutable std::mutex lock_;
  SearchDiagnosticsSnapshot values_;
};

}  // namespace mivora
