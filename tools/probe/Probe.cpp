#include "probe/Probe.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/model/Url.h"
#include "probe/FakeCapability.h"
#include "probe/ProbeJson.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
using Arguments = std::vector<std::string>;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr const char* kUsage =
    "usage: mivora-probe <command> [arguments]\n"
    "commands:\n"
    "  candidate-icon <path>                          icon of a file candidate at the path\n"
    "  plan-exec --plan <plan.json> --fakes <fakes.json> [--query <text>]\n"
    "                                                 runs the executor over fake capabilities\n";

std::optional<std::string> option(const Arguments& arguments, const std::string& name) {
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == name) return arguments[i + 1];
  }
  return std::nullopt;
}

std::string requiredOption(const Arguments& arguments, const std::string& name) {
  if (auto value = option(arguments, name)) return *value;
  throw UsageError("missing " + name);
}

json readJsonFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw UsageError("cannot read " + path);
  try {
    return json::parse(file);
  } catch (const json::parse_error& error) {
    throw UsageError(path + " is not valid JSON: " + error.what());
  }
}

json candidateIcon(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("candidate-icon takes one path");
  const std::string& path = arguments[1];
  const SearchCandidate candidate({
      .id = path,
      .type = SearchCandidateType::file,
      .title = Url::fromFilePath(path).lastPathComponent(),
      .path = Url::fromFilePath(path),
  });
  return {{"path", path}, {"icon", candidate.displayIconName()}};
}

json planExec(const Arguments& arguments) {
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

const std::map<std::string, std::function<json(const Arguments&)>>& commands() {
  static const std::map<std::string, std::function<json(const Arguments&)>> table = {
      {"candidate-icon", candidateIcon},
      {"plan-exec", planExec},
  };
  return table;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty() || !commands().contains(arguments.front())) {
    err << kUsage;
    return 2;
  }
  try {
    out << commands().at(arguments.front())(arguments).dump(2) << '\n';
    return 0;
  } catch (const UsageError& error) {
    err << "mivora-probe: " << error.what() << '\n';
  } catch (const std::exception& error) {
    err << "mivora-probe: invalid input: " << error.what() << '\n';
  }
  return 2;
}

}  // namespace mivora::probe
