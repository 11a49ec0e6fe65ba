// mivora-probe route-examples <examples.txt> --apps <apps.json> [--people <people.json>]
//   [--now <ISO-8601>] [--tz <zone>]
// Prints the intent router's examples file (lexicon/routes.json) made from a list of plain
// requests, one "<route><TAB><request>" a line (blank lines and lines starting with "#" are
// skipped). Each request goes through the query analyser with the fixed catalogs, and its
// delexicalised text becomes the example, so the router learns from texts made exactly as a
// live query's are. A text that a route already lists is written once.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/understanding/planning/IntentRouter.h"
#include "probe/Commands.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
using Route = IntentRouter::Route;

const std::set<std::string> kOptionNames = {"--apps", "--people", "--now", "--tz"};
// Delexicalisation does not depend on the date or the zone; fixed ones keep the output
// reproducible on every machine.
constexpr Date kFixedNow = Date(std::chrono::seconds(1710244800));  // 2024-03-12T12:00:00Z
constexpr const char* kFixedZone = "UTC";

struct Request {
  Route route;
  std::string text;
};

std::string withoutCarriageReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool isSkipped(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

Request requestOn(const std::string& line, std::size_t lineNumber, const std::string& file) {
  const std::string where = file + ":" + std::to_string(lineNumber) + ": ";
  const auto tab = line.find('\t');
  if (tab == std::string::npos) throw UsageError(where + "expected <route><TAB><request>");
  const std::string name = line.substr(0, tab);
  const std::optional<Route> route = enumFromString<Route>(name);
  if (!route) throw UsageError(where + "unknown route \"" + name + "\"");
  std::string text = line.substr(tab + 1);
  if (text.find_first_not_of(" \t") == std::string::npos) throw UsageError(where + "no request");
  return {*route, std::move(text)};
}

std::vector<Request> readRequests(const std::string& file) {
  std::ifstream input(file);
  if (!input) throw UsageError("cannot read " + file);
  std::vector<Request> requests;
  std::string line;
  for (std::size_t lineNumber = 1; std::getline(input, line); ++lineNumber) {
    line = withoutCarriageReturn(std::move(line));
    if (!isSkipped(line)) requests.push_back(requestOn(line, lineNumber, file));
  }
  return requests;
}

}  // namespace

json routeExamplesCommand(const Arguments& arguments) {
  if (arguments.size() < 2 || kOptionNames.contains(arguments[1])) {
    throw UsageError(
        "route-examples takes a file of requests, then --apps <apps.json> [--people "
        "<people.json>] [--now <ISO-8601>] [--tz <zone>]");
  }
  const std::string& file = arguments[1];
  auto options = namedOptions(arguments, 2, kOptionNames, "route-examples");
  if (!options.contains("--apps")) throw UsageError("missing --apps");
  options.try_emplace("--tz", kFixedZone);
  const RouteAnalysis analysis = routeAnalysis(options, kFixedNow);

  json routes = json::object();
  for (const Request& request : readRequests(file)) {
    const std::string text = analysis.analyzer.analyze(request.text, analysis.now).delexicalized;
    if (text.empty()) continue;
    json& examples = routes[std::string(toString(request.route))];
    if (examples.is_null()) examples = json::array();
    if (std::ranges::find(examples, json(text)) == examples.end()) examples.push_back(text);
  }
  return {{"comment", "Made by mivora-probe route-examples from " + file + "; do not edit."},
          {"routes", routes}};
}

}  // namespace mivora::probe
