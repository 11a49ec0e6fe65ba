#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "core/runtime/Date.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/planning/MivoraPlanModel.h"
#include "core/understanding/planning/PlanProposal.h"

namespace mivora {

// When and how a rule plan is checked with the on-device route planner. Only weak rule plans
// are sent to the model, only while model routing is switched on, and only within a time
// limit; the model's plan replaces the rule plan only when it would search differently.
//
// Stateless: the planner, the switch's value and the grounding come in as arguments. Any
// thread.
struct ModelRouteConsultation {
  ModelRouteConsultation() = delete;

  // Turns a proposal into a plan: (proposal, query, rule plan, now) → grounded plan.
  using Grounding = std::function<MivoraPlan(const PlanProposal& proposal,
                                             std::string_view query, const MivoraPlan& fast,
                                             Date now)>;

  // Rule plans at least this confident are never sent to the model.
  static constexpr double kCertainConfidence = 1.0;
  // Below this a rule plan counts as weak whatever its route.
  static constexpr double kWeakConfidence = 0.5;

  // Whether the model should be asked about `plan`. Never while routing is off, unless
  // `force`; never for a plan that is not the rule engine's ("fast") or that is certain;
  // otherwise for a plan below `kWeakConfidence` or routed to any.
  static bool shouldConsultModel(const MivoraPlan& plan, bool force, bool routingEnabled);

  // The model's plan for `query` when it differs materially from the rule plan `fast`;
  // nothing when there is no planner, routing is off, `fast` is not worth consulting about,
  // the model has no proposal within `timeout`, or the grounded proposal would search the
  // same way. Returns at once, without asking the model, in every case but the last two.
  // Blocks for at most about `timeout` otherwise, so callers run it off the main thread; a
  // model still working at the limit is cancelled and has stopped when this returns. A
  // timeout that is negative or not a number counts as 0.
  static std::optional<MivoraPlan> refinedPlan(MivoraPlanModel* planner, bool routingEnabled,
                                               const Grounding& ground, std::string_view query,
                                               const MivoraPlan& fast, Date now,
                                               std::chrono::duration<double> timeout);
};

}  // namespace mivora
