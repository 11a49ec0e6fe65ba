#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "core/model/MivoraCapability.h"
#include "core/model/MivoraQueryPlan.h"

namespace mivora {

class CapabilityRegistry;
class ThreadPool;

// Runs one capability-level plan for one search: asks every planned capability at once,
// merges their candidates by id in the order the capabilities finish (the first candidate
// per id wins), then orders and caps the list as the plan asks. Holds no state beyond the
// registry and the pool; one executor may run several searches at the same time.
class MivoraQueryExecutor {
 public:
  explicit MivoraQueryExecutor(const CapabilityRegistry& registry);
  MivoraQueryExecutor(const CapabilityRegistry& registry, ThreadPool& pool);

  // Blocks the calling thread until every planned capability has answered. Never fails.
  // `stop` is handed to every capability; whatever arrives is still merged and returned.
  std::vector<SearchCandidate> fetch(const MivoraQueryPlan& plan, const std::string& rawQuery,
                                     const SearchContext& context,
                                     std::stop_token stop = {}) const;

  // The slots every capability of the (validated) plan receives; empty slots are left out.
  static CapabilitySlots slots(const MivoraQueryPlan& validatedPlan);

  // Orders the merged list by the plan's ordering (stable) and applies its cap; `relevance`
  // keeps the merged order and every candidate.
  static std::vector<SearchCandidate> orderedAndCapped(std::vector<SearchCandidate> merged,
                                                       MivoraQueryPlan::Ordering ordering,
                                                       MivoraQueryPlan::Cardinality cardinality,
                                                       const SearchContext& context);

 private:
  const CapabilityRegistry& registry_;
  ThreadPool& pool_;
};

}  // namespace mivora
