#include "core/understanding/planning/ModelRouteConsultation.h"

namespace mivora {

bool ModelRouteConsultation::shouldConsultModel(const MivoraPlan& plan, bool force,
                                                bool routingEnabled) {
  if (!force && !routingEnabled) return false;
  if (plan.planner != MivoraPlan::kFastPlanner) return false;
  if (plan.confidence >= kCertainConfidence) return false;
  return plan.confidence < kWeakConfidence || plan.route == MivoraPlan::Route::any;
}

std::optional<MivoraPlan> ModelRouteConsultation::refinedPlan(
    MivoraPlanModel* planner, bool routingEnabled, const Grounding& ground,
    std::string_view query, const MivoraPlan& fast, Date now,
    std::chrono::duration<double> timeout) {
  if (planner == nullptr) return std::nullopt;
  if (!shouldConsultModel(fast, /*force=*/false, routingEnabled)) return std::nullopt;

  const std::optional<PlanProposal> proposal = planner->proposeWithin(query, timeout);
  if (!proposal) return std::nullopt;

  MivoraPlan refined = ground(*proposal, query, fast, now);
  if (!refined.differsMaterially(fast)) return std::nullopt;
  return refined;
}

}  // namespace mivora
