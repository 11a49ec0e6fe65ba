// mivora-probe plan-exec --plan <plan.json> --fakes <fakes.json> [--query <text>]
//   Runs a capability-level plan from a file over fake capabilities; `--query` is the raw
//   query they receive.
// mivora-probe plan-exec --query "<text>" [--now <ISO-8601>] [--tz <zone>] [--apps <apps.json>]
//   [--people <people.json>]
//   Plans the text through the front door, turns the plan into its capability-level plan and
//   runs that over the built-in capabilities, showing which of them were asked with which
//   slots.
#include <algorithm>
#include <chrono>
#include <set>

#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "probe/Commands.h"
#include "probe/FakeCapability.h"
#include "probe/FrontDoorPlan.h"
#include "probe/PlanJson.h"
#include "probe/ProbeJson.h"
#include "probe/RecordingCapability.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

json candidatesJson(const std::vector<SearchCandidate>& results) {
  json candidates = json::array();
  for (const auto& candidate : results) candidates.push_back(toJson(candidate));
  return candidates;
}

json planFileCommand(const Arguments& arguments) {
  const json planDocument = readJsonFile(requiredOption(arguments, "--plan"));
  const json fakes = readJsonFile(requiredOption(arguments, "--fakes"));

  CapabilityRegistry registry;
  for (const auto& fake : fakes.value("capabilities", json::array())) {
    std::vector<SearchCandidate> candidates;
    for (const auto& candidate : fake.value("candidates", json::array())) {
      candidates.push_back(candidateFromJson(candidate));
    }
    registry.registerCapability(std::make_shared<FakeCapability>(
        fake.at("id").get<std::string>(), std::chrono::milliseconds(fake.value("delayMs", 0)),
        std::move(candidates)));
  }

  const MivoraQueryPlan plan = planFromJson(planDocument);
  const SearchContext context = contextFromJson(fakes.value("context", json::object()));
  const std::string query =
      option(arguments, "--query").value_or(fakes.value("query", std::string()));
  const MivoraQueryExecutor executor(registry);

  const auto started = std::chrono::steady_clock::now();
  const auto results = executor.fetch(plan, query, context);
  const auto elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);

  const MivoraQueryPlan validated = plan.validated(registry);
  return {
      {"slots", MivoraQueryExecutor::slots(validated)},
      {"intent", toJson(validated.searchIntent(query))},
      {"candidates", candidatesJson(results)},
      {"elapsedMs", elapsed.count()},
  };
}

// Every registered capability, made to note what it is asked.
std::shared_ptr<CapabilityRequestLog> recordRequests(CapabilityRegistry& registry) {
  auto log = std::make_shared<CapabilityRequestLog>();
  for (auto& capability : registry.allCapabilities()) {
    registry.registerCapability(std::make_shared<RecordingCapability>(std::move(capability), log));
  }
  return log;
}

// The requests in the order the plan names the capabilities, since they arrive in any order.
json requestsJson(std::vector<CapabilityRequest> requests, const MivoraQueryPlan& plan) {
  const auto position = [&plan](const CapabilityRequest& request) {
    return std::ranges::find(plan.capabilityIDs, request.id) - plan.capabilityIDs.begin();
  };
  std::ranges::stable_sort(requests, std::less<>{}, position);
  json asked = json::array();
  for (const auto& request : requests) {
    asked.push_back({{"id", request.id}, {"slots", request.slots}});
  }
  return asked;
}

json frontDoorCommand(const Arguments& arguments) {
  std::set<std::string> names = frontDoorOptionNames();
  names.insert("--query");
  auto options = namedOptions(arguments, 1, names, "plan-exec");
  const std::string query = options.at("--query");
  options.erase("--query");
  const auto [plan, zoneId, now] = planThroughFrontDoor(query, options);

  CapabilityRegistry registry;
  const auto log = recordRequests(registry);
  const MivoraQueryPlan queryPlan = mivoraQueryPlan(plan);
  const auto results = MivoraQueryExecutor(registry).fetch(queryPlan, query, SearchContext{});
  const MivoraQueryPlan validated = queryPlan.validated(registry);
  return {
      {"query", query},
      {"plan", planJson(plan, zoneId)},
      {"queryPlan", queryPlanJson(queryPlan, zoneId)},
      {"intent", intentJson(validated.searchIntent(query), zoneId)},
      {"asked", requestsJson(log->requests(), validated)},
      {"candidates", candidatesJson(results)},
  };
}

}  // namespace

json planExecCommand(const Arguments& arguments) {
  const bool fromQuery = !option(arguments, "--plan") && option(arguments, "--query");
  return fromQuery ? frontDoorCommand(arguments) : planFileCommand(arguments);
}

}  // namespace mivora::probe
