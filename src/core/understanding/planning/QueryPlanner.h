#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/understanding/planning/ModelPlanning.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// The code-and-mail planner: the rule plan of a query, and its refinement by the on-device
// planning model when that is switched on, available and worth asking (a specialised plan of
// four or more words). Refinements are grounded in the query and remembered for the last 60
// distinct queries (letter case ignored), so the model is asked once per query. It also keeps
// the people known from mail, which the rule plans and the people catalog read. Any thread.
class QueryPlanner {
 public:
  using EnabledTest = std::function<bool()>;

  static constexpr std::size_t kCacheCapacity = 60;
  static constexpr std::chrono::seconds kPrewarmInterval{90};
  static constexpr std::size_t kMinimumWords = 4;

  QueryPlanner(std::shared_ptr<ModelPlanning> model, EnabledTest isEnabled,
               std::shared_ptr<const Clock> clock);

  // Replaces the known people.
  void setKnownPeople(std::vector<std::string> people);
  // A copy of the known people; empty until they were first handed over.
  std::vector<std::string> knownPeopleSnapshot() const;

  // The rule plan of the query with the known people; never consults the model.
  QueryPlan quickPlan(std::string_view query) const;
  bool isEnabled() const { return isEnabled_(); }
  bool isModelAvailable() const { return model_->isAvailable(); }
  bool shouldConsultModel(std::string_view query, const QueryPlan& rules) const;
  // A plan that differs from the rule plan, or nothing when the rule plan stands. May block
  // while the model works; `stop` ends the wait (the rule plan is then remembered).
  std::optional<QueryPlan> refinedPlan(std::string_view query, const QueryPlan& rules,
                                       std::stop_token stop = {});
  // Asks the model to prepare itself, at most once per 90 seconds.
  void prewarm();

 private:
  void remember(const std::string& key, const QueryPlan& plan);

  const std::shared_ptr<ModelPlanning> model_;
  const EnabledTest isEnabled_;
  const std::shared_ptr<const Clock> clock_;
  mutable std::mutex lock_;
  std::vector<std::string> knownPeople_;              // guarded by lock_
  std::unordered_map<std::string, QueryPlan> cache_;  // guarded by lock_
  std::deque<std::string> order_;                     // guarded by lock_; oldest first
  std::optional<Date> lastPrewarm_;                   // guarded by lock_
};

}  // namespace mivora
