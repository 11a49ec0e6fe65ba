// mivora-probe route "<query>" [--apps <apps.json>] [--people <people.json>]
//   [--now <ISO-8601>] [--tz <zone>] [--routes <routes.json>]
// Prints how the intent router routes a query: the query is analysed (with the fixed
// catalogs when given, the installed applications otherwise) and its delexicalised text is
// predicted by a router that knows the shipped examples, or those of `--routes`. The user's
// learned examples are left out, so the answer depends only on the inputs.
#include <set>
#include <string>

#include "core/runtime/Clock.h"
#include "core/understanding/planning/IntentRouter.h"
#include "probe/Commands.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

const std::set<std::string> kOptionNames = {"--apps", "--people", "--now", "--tz", "--routes"};

std::vector<IntentRouter::Example> examples(const std::map<std::string, std::string>& options) {
  const auto routesFile = options.find("--routes");
  if (routesFile == options.end()) return IntentRouter::bundledExamples();
  std::vector<IntentRouter::Example> decoded =
      IntentRouter::decodeExamples(readJsonFile(routesFile->second).dump());
  if (decoded.empty()) throw UsageError(routesFile->second + " holds no route examples");
  return decoded;
}

json rankedJson(const IntentRouter::RankedRoute& ranked) {
  return {{"route", toString(ranked.route)}, {"probability", ranked.probability}};
}

}  // namespace

json routeCommand(const Arguments& arguments) {
  if (arguments.size() < 2 || kOptionNames.contains(arguments[1])) {
    throw UsageError(
        "route takes a query, then [--apps <apps.json>] [--people <people.json>] [--now "
        "<ISO-8601>] [--tz <zone>] [--routes <routes.json>]");
  }
  const std::string& query = arguments[1];
  const auto options = namedOptions(arguments, 2, kOptionNames, "route");
  const IntentRouter router(examples(options), /*embedding=*/nullptr);
  const RouteAnalysis analysis = routeAnalysis(options, Clock::shared()->now());
  const std::string text = analysis.analyzer.analyze(query, analysis.now).delexicalized;

  const IntentRouter::Prediction prediction = router.predict(text);
  json ranked = json::array();
  for (const auto& entry : prediction.ranked) ranked.push_back(rankedJson(entry));
  const auto runnerUp = prediction.runnerUp();
  return {{"query", query},
          {"delexicalized", text},
          {"route", toString(prediction.route)},
          {"probability", prediction.probability},
          {"runnerUp", runnerUp ? rankedJson(*runnerUp) : json(nullptr)},
          {"ranked", ranked}};
}

}  // namespace mivora::probe
