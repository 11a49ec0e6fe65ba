#pragma once

#include <chrono>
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
// per id wins), then orders and caps the list as the plan asks. A capability that has not
// answered by the search's deadline is left out of it. Holds no state beyond the registry,
// the pool and the deadline; one executor may run several searches at the same time.
class MivoraQueryExecutor {
 public:
  // How long a search waits for its sources. Far above what a source takes over a million
  // files, so only one that stalls (a calendar file that libical takes minutes over, say) is
  // left out; and below the launcher's 3 s watchdog, so the others' rows are ranked and shown
  // before the spinner gives up on the search.
  static constexpr std::chrono::milliseconds kSourceDeadline{2000};

  explicit MivoraQueryExecutor(const CapabilityRegistry& registry);
  MivoraQueryExecutor(const CapabilityRegistry& registry, ThreadPool& pool,
                      std::chrono::milliseconds sourceDeadline = kSourceDeadline);

  // Blocks the calling thread until every planned capability has answered, or until the
  // source deadline has passed: the capabilities still running then are stopped, their rows
  // left out and each named once in the failure log. Never fails. `stop` is handed to every
  // capability; whatever arrives is still merged and returned. A capability reads its own
  // copies of the arguments, so one left running may outlive the call.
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
  std::chrono::milliseconds sourceDeadline_;
};

}  // namespace mivora
