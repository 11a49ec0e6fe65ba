#include "core/shell/LiveCodeMailIntelligence.h"

#include <utility>

#include "core/intelligence/CodeSearch.h"
#include "core/intelligence/mail/MailIntelligence.h"
#include "core/understanding/planning/QueryPlanner.h"

namespace mivora {

LiveCodeMailIntelligence::LiveCodeMailIntelligence(std::function<MailIntelligence&()> mail,
                                                   std::function<QueryPlanner&()> planner)
    : mail_(std::move(mail)), planner_(std::move(planner)) {}

std::optional<PlanAnswer> LiveCodeMailIntelligence::mailAnswer(
    const QueryPlan& plan, const SearchIntent& intent,
    const std::vector<SearchCandidate>& savedFiles) {
  auto answer = mail_().answer(plan, intent, savedFiles);
  if (!answer) return std::nullopt;
  return PlanAnswer{std::move(answer->candidates), std::move(answer->summary)};
}

std::optional<PlanAnswer> LiveCodeMailIntelligence::codeAnswer(
    const QueryPlan& plan, const std::vector<std::string>& keywords,
    const std::shared_ptr<MivoraStore>& store) {
  if (!store) return std::nullopt;
  auto answer = CodeSearch::answer(plan, keywords, *store);
  if (!answer) return std::nullopt;
  return PlanAnswer{std::move(answer->candidates), std::move(answer->summary)};
}

bool LiveCodeMailIntelligence::canRefinePlans() const {
  const QueryPlanner& planner = planner_();
  return planner.isEnabled() && planner.isModelAvailable();
}

std::optional<QueryPlan> LiveCodeMailIntelligence::refinedPlan(std::string_view query,
                                                               const QueryPlan& rules) {
  return planner_().refinedPlan(query, rules);
}

}  // namespace mivora
