#include "core/shell/HistoryCommandRoute.h"

#include <string>
#include <vector>

#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora::HistoryCommandRoute {

MivoraPlan applied(MivoraPlan plan, const StartsACommand& startsACommand) {
  using Route = MivoraPlan::Route;
  if (plan.route != Route::code || !startsACommand) return plan;
  const std::vector<std::string> words = RuleBasedPlanner::words(plan.rawQuery);
  if (words.size() != 1 || !startsACommand(words.front())) return plan;
  plan.route = Route::terminal;
  plan.alternative = Route::code;
  return plan;
}

}  // namespace mivora::HistoryCommandRoute
