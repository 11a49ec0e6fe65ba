#include "core/understanding/planning/QueryPlanner.h"

#include <utility>

namespace mivora {

QueryPlanner& QueryPlanner::shared() {
  static QueryPlanner planner;
  return planner;
}

void QueryPlanner::setKnownPeople(std::vector<std::string> people) {
  std::lock_guard lock(lock_);
  knownPeople_ = std::move(people);
}

std::vector<std::string> QueryPlanner::knownPeopleSnapshot() const {
  std::lock_guard lock(lock_);
  return knownPeople_;
}

}  // namespace mivora
