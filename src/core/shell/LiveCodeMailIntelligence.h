#pragma once

#include <functional>

#include "core/shell/CodeMailIntelligence.h"

namespace mivora {

class MailIntelligence;
class QueryPlanner;

// Code questions answered by code search over the file index, mail questions by the program's
// mail service, plans refined by the program's `QueryPlanner`; each given by an accessor that
// makes it on first use, and both outlive this object.
class LiveCodeMailIntelligence final : public CodeMailIntelligence {
 public:
  LiveCodeMailIntelligence(std::function<MailIntelligence&()> mail,
                           std::function<QueryPlanner&()> planner);

  std::optional<PlanAnswer> mailAnswer(const QueryPlan& plan, const SearchIntent& intent,
                                       const std::vector<SearchCandidate>& savedFiles) override;
  std::optional<PlanAnswer> codeAnswer(const QueryPlan& plan,
                                       const std::vector<std::string>& keywords,
                                       const std::shared_ptr<MivoraStore>& store) override;
  bool canRefinePlans() const override;
  std::optional<QueryPlan> refinedPlan(std::string_view query, const QueryPlan& rules) override;

 private:
  std::function<MailIntelligence&()> mail_;
  std::function<QueryPlanner&()> planner_;
};

}  // namespace mivora
