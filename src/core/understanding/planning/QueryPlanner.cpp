#include "core/understanding/planning/QueryPlanner.h"

#include <utility>

#include "core/runtime/Text.h"
#include "core/understanding/planning/CodeMailPlanGrounding.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora {

QueryPlanner::QueryPlanner(std::shared_ptr<ModelPlanning> model, EnabledTest isEnabled,
                           std::shared_ptr<const Clock> clock)
    : model_(std::move(model)), isEnabled_(std::move(isEnabled)), clock_(std::move(clock)) {}

void QueryPlanner::setKnownPeople(std::vector<std::string> people) {
  std::lock_guard lock(lock_);
  knownPeople_ = std::move(people);
}

std::vector<std::string> QueryPlanner::knownPeopleSnapshot() const {
  std::lock_guard lock(lock_);
  return knownPeople_;
}

QueryPlan QueryPlanner::quickPlan(std::string_view query) const {
  return RuleBasedPlanner{.knownPeople = knownPeopleSnapshot()}.plan(query);
}

bool QueryPlanner::shouldConsultModel(std::string_view query, const QueryPlan& rules) const {
  return isEnabled_() && model_->isAvailable() && rules.isSpecialised() &&
         RuleBasedPlanner::words(query).size() >= kMinimumWords;
}

std::optional<QueryPlan> QueryPlanner::refinedPlan(std::string_view query, const QueryPlan& rules,
                                                   std::stop_token stop) {
  if (!shouldConsultModel(query, rules)) return std::nullopt;
  const std::string key = text::lowercased(query);
  {
    std::lock_guard lock(lock_);
    if (const auto found = cache_.find(key); found != cache_.end()) {
      if (found->second == rules) return std::nullopt;
      return found->second;
    }
  }
  const auto proposal = model_->propose(query, rules.source, std::move(stop));
  const QueryPlan merged = codemail::PlanGrounding::merge(rules, proposal, query);
  remember(key, merged);
  if (merged == rules) return std::nullopt;
  return merged;
}

void QueryPlanner::remember(const std::string& key, const QueryPlan& plan) {
  std::lock_guard lock(lock_);
  cache_[key] = plan;
  if (order_.size() >= kCacheCapacity) {
    cache_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
}

void QueryPlanner::prewarm() {
  const Date now = clock_->now();
  {
    std::lock_guard lock(lock_);
    if (lastPrewarm_ && now - *lastPrewarm_ < kPrewarmInterval) return;
    lastPrewarm_ = now;
  }
  model_->prewarm();
}

}  // namespace mivora
