// mivora-probe source <capability-id> "<query>" [--now <ISO-8601>] [--tz <zone>]
//   [--apps <apps.json>] [--people <people.json>]
// Plans the query through the front door and asks one registered source with the intent and
// slots the plan gives it, whether or not the plan would have asked it. The sources read this
// machine as the launcher does (point HOME and XDG_* elsewhere to keep the user's data out).
#include <algorithm>

#include "app/context/LiveServices.h"
#include "core/files/FileSearchCapability.h"
#include "core/intelligence/CodeSearchCapability.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "probe/Commands.h"
#include "probe/FrontDoorPlan.h"
#include "probe/PlanJson.h"
#include "probe/ProbeJson.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

std::vector<std::string> registeredIds(const CapabilityRegistry& registry) {
  std::vector<std::string> ids;
  for (const auto& capability : registry.allCapabilities()) ids.push_back(capability->id());
  return ids;
}

std::shared_ptr<const MivoraCapability> requiredCapability(const CapabilityRegistry& registry,
                                                           const std::string& id) {
  if (auto capability = registry.capability(id)) return capability;
  std::string known;
  for (const auto& each : registeredIds(registry)) known += (known.empty() ? "" : ", ") + each;
  throw UsageError("no source named " + id + "; the sources are " + known);
}

}  // namespace

json sourceCommand(const Arguments& arguments) {
  if (arguments.size() < 3 || frontDoorOptionNames().contains(arguments[2])) {
    throw UsageError(
        "source takes a capability id and a query, then [--now <ISO-8601>] [--tz <zone>] "
        "[--apps <apps.json>] [--people <people.json>]");
  }
  const std::string& id = arguments[1];
  const std::string& query = arguments[2];
  CapabilityRegistry registry;
  LiveServices::registerFileAndCodeSearch(registry);
  LiveServices::registerSearchSources(registry);
  const auto capability = requiredCapability(registry, id);

  const auto options = namedOptions(arguments, 3, frontDoorOptionNames(), "source");
  const auto [plan, zoneId, now] = planThroughFrontDoor(query, options);
  const MivoraQueryPlan validated = mivoraQueryPlan(plan).validated(registry);
  const SearchIntent intent = validated.searchIntent(query);
  const CapabilitySlots slots = MivoraQueryExecutor::slots(validated);

  json candidates = json::array();
  for (const auto& candidate : capability->fetchCandidates(query, intent, slots, {.referenceDate = now}, {})) {
    candidates.push_back(toJson(candidate));
  }
  const bool planned = std::ranges::find(validated.capabilityIDs, id) !=
                       validated.capabilityIDs.end();
  return {
      {"query", query},
      {"source", id},
      {"plannedForQuery", planned},
      {"intent", intentJson(intent, zoneId)},
      {"candidates", candidates},
  };
}

}  // namespace mivora::probe
