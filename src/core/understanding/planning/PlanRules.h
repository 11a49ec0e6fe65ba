#pragma once

#include <optional>

#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/planning/IntentRouter.h"

namespace mivora {

// The fixed rules that turn the token-level reading of a query and the router's guess into a
// plan: the route (the guess when it is sure enough, forced by an "@" filter, moved by the
// applications the query names, by the kind of file it asks for, or to an activity question),
// the task, the roles of the named applications, the format a kind of file is asked in, and
// last the search words.
//
// Stateless: reads only its arguments. Any thread, several at once.
struct PlanRules {
  PlanRules() = delete;

  using Route = MivoraPlan::Route;

  // A runner-up route holding at least this share of the best route's probability is kept as
  // the plan's alternative.
  static constexpr double kAlternativeShare = 0.5;
  // Calendar and shell-history sources answer only for sure guesses; below this the plan
  // searches everywhere and keeps them as the alternative.
  static constexpr double kNarrowRouteConfidence = 0.5;
  // The confidence of a route that an "@" filter forces.
  static constexpr double kExplicitFilterConfidence = 1.0;

  // The plan of an analysed query. Without a prediction the route starts as any with
  // confidence 0. Never fails: application sources that name no route are ignored and token
  // ranges are clamped to the tokens.
  static MivoraPlan plan(const QueryAnalysis& analysis,
                         const std::optional<IntentRouter::Prediction>& prediction,
                         double minimumConfidence, const QueryLexicon& lexicon);
};

}  // namespace mivora
