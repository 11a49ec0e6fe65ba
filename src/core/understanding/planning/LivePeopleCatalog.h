#pragma once

#include "core/understanding/analysis/PeopleCatalogProviding.h"
#include "core/understanding/planning/QueryPlanner.h"

namespace mivora {

// The people known from mail: whatever the launcher last handed to the planner.
class LivePeopleCatalog final : public PeopleCatalogProviding {
 public:
  explicit LivePeopleCatalog(const QueryPlanner& planner) : planner_(&planner) {}

  std::vector<std::string> people() const override { return planner_->knownPeopleSnapshot(); }

 private:
  const QueryPlanner* planner_;
};

}  // namespace mivora
