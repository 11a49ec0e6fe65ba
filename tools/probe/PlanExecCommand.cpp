#include <chrono>

#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "probe/Commands.h"
#include "probe/FakeCapability.h"
#include "probe/ProbeJson.h"

namespace mivora::probe {

using nlohmann::json;

json planExecCommand(const Arguments& arguments) {
  const json planJson = readJsonFile(requiredOption(arguments, "--plan"));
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

  const MivoraQueryPlan plan = planFromJson(planJson);
  const SearchContext context = contextFromJson(fakes.value("context", json::object()));
  const std::string query = option(arguments, "--query").value_or(fakes.value("query", std::string()));
  const MivoraQueryExecutor executor(registry);

  const auto started = std::chrono::steady_clock::now();
  const auto results = executor.fetch(plan, query, context);
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);

  const MivoraQueryPlan validated = plan.validated(registry);
  json candidates = json::array();
  for (const auto& candidate : results) candidates.push_back(toJson(candidate));
  return {
      {"slots", MivoraQueryExecutor::slots(validated)},
      {"intent", toJson(validated.searchIntent(query))},
      {"candidates", std::move(candidates)},
      {"elapsedMs", elapsed.count()},
  };
}

}  // namespace mivora::probe
