// mivora-probe plan "<query>" [--now <ISO-8601>] [--tz <zone>] [--apps <apps.json>]
//   [--people <people.json>]
// Prints the fast plan of a query and what the plan bridge makes of it: the capabilities to
// ask, the search intent, the contextual request and the recent-items request.
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "probe/Commands.h"
#include "probe/FrontDoorPlan.h"
#include "probe/PlanJson.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {

using nlohmann::json;

json planCommand(const Arguments& arguments) {
  if (arguments.size() < 2 || frontDoorOptionNames().contains(arguments[1])) {
    throw UsageError(
        "plan takes a query, then [--now <ISO-8601>] [--tz <zone>] [--apps <apps.json>] "
        "[--people <people.json>]");
  }
  const std::string& query = arguments[1];
  const auto options = namedOptions(arguments, 2, frontDoorOptionNames(), "plan");
  const auto [plan, zoneId, now] = planThroughFrontDoor(query, options);
  return {
      {"query", query},
      {"plan", planJson(plan, zoneId)},
      {"capabilityIDs", capabilityIDs(plan)},
      {"searchIntent", intentJson(searchIntent(plan), zoneId)},
      {"contextualMivora", contextualJson(contextualMivora(plan), zoneId)},
      {"recentItemQuery", recentItemJson(recentItemQuery(plan))},
  };
}

}  // namespace mivora::probe
