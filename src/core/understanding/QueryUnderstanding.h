#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/runtime/Date.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/planning/IntentRouter.h"
#include "core/understanding/planning/MivoraPlanModel.h"
#include "core/understanding/planning/PlanProposal.h"

namespace mivora {

// The one entry through which typed text becomes a plan: it analyses the text, asks the
// router for a route, runs the plan rules, and keeps the recent plans so that the launcher,
// the contextual source and the reranker, which all plan the same text within one search,
// analyse it only once.
//
// Every operation may be called from any thread. `lock_` guards the cache and is never held
// while the analyser or the router work.
class QueryUnderstanding {
 public:
  static constexpr double kDefaultMinimumConfidence = 0.4;
  // The cache keeps the plans of this many most recently stored keys.
  static constexpr std::size_t kMaxCachedKeys = 256;
  // A cached plan with a time range is reused until this long after the range has ended, so
  // "yesterday" is read afresh once the day has turned.
  static constexpr std::chrono::seconds kTimeRangeReuse{60};

  QueryUnderstanding(QueryAnalyzer analyzer, std::shared_ptr<IntentRouter> router,
                     std::shared_ptr<MivoraPlanModel> modelPlanner);

  QueryUnderstanding(const QueryUnderstanding&) = delete;
  QueryUnderstanding& operator=(const QueryUnderstanding&) = delete;

  // What the program's front door reads besides the shared word tables.
  struct Services {
    std::shared_ptr<const AppCatalogProviding> apps;
    // The people known from mail.
    std::shared_ptr<const PeopleCatalogProviding> people;
    std::shared_ptr<IntentRouter> router;
    // None where the platform has no on-device model.
    std::shared_ptr<MivoraPlanModel> modelPlanner;
  };

  // The program's front door: the shared lexicon, the shared time words in the user's
  // calendar, and `services`.
  static std::shared_ptr<QueryUnderstanding> live(Services services);

  // The plan of the typed text at `now`, from the cache when the same text, trimmed and
  // lower-cased, was planned before. A cached plan comes back exactly as stored, raw query
  // included. Never fails.
  MivoraPlan fastPlan(std::string_view query, Date now);

  // The analyser's reading of the text at `now`; not cached.
  QueryAnalysis analysis(std::string_view query, Date now) const;

  // The plan rules over the shared query lexicon.
  static MivoraPlan plan(const QueryAnalysis& from,
                         const std::optional<IntentRouter::Prediction>& prediction,
                         double minimumConfidence);

  const QueryAnalyzer& analyzer() const { return analyzer_; }
  const std::shared_ptr<IntentRouter>& router() const { return router_; }
  // Held only; none where the platform has no on-device model.
  const std::shared_ptr<MivoraPlanModel>& modelPlanner() const { return modelPlanner_; }

  // The route-confidence floor handed to the plan rules. Any thread, without a lock.
  double minimumConfidence() const { return minimumConfidence_.load(std::memory_order_relaxed); }
  void setMinimumConfidence(double value) {
    minimumConfidence_.store(value, std::memory_order_relaxed);
  }

  // Whether weak rule plans are checked with the on-device model planner. Off, and nothing in
  // the program turns it on; any thread.
  static inline std::atomic<bool> modelRoutingEnabled{false};

  // Whether the model should be asked about a rule plan: never while routing is off unless
  // `force`, never for a plan the rules are certain of or that is not the rules' own.
  static bool shouldConsultModel(const MivoraPlan& plan, bool force);

  // The model planner's plan of the query when it would search differently from the rule
  // plan `fast`, within `timeout`; nothing at once while routing is off or when there is no
  // model planner. May block for about `timeout`: callers run it off the main thread.
  std::optional<MivoraPlan> refinedPlan(std::string_view query, const MivoraPlan& fast,
                                        Date now, std::chrono::duration<double> timeout) const;

  // A model proposal turned into a plan through the plan rules, using only what the query
  // says; its planner name is "model". `fast` is the rule plan of the same query, passed for
  // callers that compare the two; grounding does not read it.
  MivoraPlan grounded(const PlanProposal& proposal, std::string_view query,
                      const MivoraPlan& fast, Date now) const;

 private:
  static std::string cacheKey(std::string_view query);
  static bool isFresh(const MivoraPlan& plan, Date now);
  std::optional<MivoraPlan> cached(const std::string& key, Date now) const;
  void store(const std::string& key, const MivoraPlan& plan);

  const QueryAnalyzer analyzer_;
  const std::shared_ptr<IntentRouter> router_;
  const std::shared_ptr<MivoraPlanModel> modelPlanner_;
  std::atomic<double> minimumConfidence_{kDefaultMinimumConfidence};

  mutable std::mutex lock_;
  std::unordered_map<std::string, MivoraPlan> cache_;  // guarded by lock_
  // Keys in the order plans were stored, oldest first; a key stands once per store.
  std::deque<std::string> cacheOrder_;  // guarded by lock_
};

}  // namespace mivora
