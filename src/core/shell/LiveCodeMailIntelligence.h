#pragma once

#include "core/shell/CodeMailIntelligence.h"

namespace mivora {

// Code questions answered by code search over the file index, mail questions by the program's
// mail service, plans refined by the program's `QueryPlanner`.
class LiveCodeMailIntelligence final : public CodeMailIntelligence {
 public:
  std::optional<PlanAnswer> mailAnswer(const QueryPlan& plan, const SearchIntent& intent,
                                       const std::vector<SearchCandidate>& savedFiles) override;
  std::optional<PlanAnswer> codeAnswer(const QueryPlan& plan,
                                       const std::vector<std::string>& keywords,
                                       const std::shared_ptr<MivoraStore>& store) override;
  bool canRefinePlans() const override;
  std::optional<QueryPlan> refinedPlan(std::string_view query, const QueryPlan& rules) override;
};

}  // namespace mivora
