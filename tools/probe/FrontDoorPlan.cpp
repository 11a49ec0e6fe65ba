#include "probe/FrontDoorPlan.h"

#include <memory>
#include <optional>

#include "core/runtime/Clock.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/IntentRouter.h"
#include "platform/IcuCalendar.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {

const std::set<std::string>& frontDoorOptionNames() {
  static const std::set<std::string> names = {"--apps", "--people", "--now", "--tz"};
  return names;
}

FrontDoorPlan planThroughFrontDoor(const std::string& query,
                                   const std::map<std::string, std::string>& options) {
  RouteAnalysis analysis = routeAnalysis(options, Clock::shared()->now());
  const auto zone = options.find("--tz");
  // routeAnalysis has already rejected an unknown zone.
  const std::string zoneId =
      IcuCalendar::make(zone == options.end() ? std::nullopt : std::optional(zone->second))
          ->timeZoneId();
  QueryUnderstanding understanding(
      std::move(analysis.analyzer),
      std::make_shared<IntentRouter>(IntentRouter::bundledExamples(), /*embedding=*/nullptr),
      /*modelPlanner=*/nullptr);
  return {understanding.fastPlan(query, analysis.now), zoneId, analysis.now};
}

}  // namespace mivora::probe
