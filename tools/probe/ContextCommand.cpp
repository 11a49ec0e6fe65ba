// mivora-probe context plan|score: see ContextPlanCommands.cpp.
// mivora-probe context read <reader> [--from <ISO>] [--to <ISO>] [--browser <name>] [<terms>…]
//   One live contextual reader on this user's data (point HOME and XDG_* elsewhere to read a
//   fixture home): meetings, activity, files, visits, segments, tabs, pageFrames or
//   pageFramesMatchingAny. Without --from/--to the range is the seven days before now (none
//   for activity).
// mivora-probe context pipeline "<query>" --readers <r.json> [--now <ISO>] [--anchor <ISO>]
//   [--tz <zone>] [--off calendar,browser,files,activity]
//   The contextual question of the query enriched over readers answering from the file: every
//   reader call in order, the notice, the diagnostics and the candidates. Every source is on
//   unless named in --off.
#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "app/context/LiveContextReaders.h"
#include "core/contextual/ContextualEnrichment.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/ContextReadersJson.h"
#include "probe/FrontDoorPlan.h"
#include "probe/PlanJson.h"
#include "probe/ProbeJson.h"
#include "probe/ProbeTime.h"
#include "probe/RouteAnalysis.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kUsage =
    "context takes plan \"<query>\" [--meetings <m.json>] [--choices <c.json>], "
    "score \"<query>\" --from <ISO> --to <ISO> --candidates <c.json> [--observations <o.json>], "
    "read <reader> [--from <ISO>] [--to <ISO>] [--browser <name>] [<terms>…], or "
    "pipeline \"<query>\" --readers <r.json> [--now <ISO>] [--anchor <ISO>] [--tz <zone>] "
    "[--off <sources>]";

struct ReadArguments {
  std::string reader;
  std::map<std::string, std::string> options;
  std::vector<std::string> terms;
};

ReadArguments readArguments(const Arguments& arguments) {
  static const std::set<std::string> kNames = {"--from", "--to", "--browser"};
  if (arguments.size() < 3) throw UsageError(kUsage);
  ReadArguments result{.reader = arguments[2]};
  for (std::size_t i = 3; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) {
      result.terms.push_back(text::lowercased(argument));
    } else if (kNames.contains(argument) && i + 1 < arguments.size()) {
      result.options[argument] = arguments[++i];
    } else {
      throw UsageError("context read: unknown option or missing value " + argument);
    }
  }
  return result;
}

std::optional<std::string> valueOf(const std::map<std::string, std::string>& options,
                                   const std::string& name) {
  const auto found = options.find(name);
  return found == options.end() ? std::nullopt : std::optional(found->second);
}

json readCommand(const Arguments& arguments, const LiveContextReaders::ActivityStores& activity) {
  const ReadArguments request = readArguments(arguments);
  const auto calendar = IcuCalendar::make();
  if (!calendar) throw UsageError("no calendar for this machine's time zone");
  const std::string zoneId = calendar->timeZoneId();
  const Date now = std::chrono::system_clock::now();
  const auto from = valueOf(request.options, "--from");
  const auto to = valueOf(request.options, "--to");
  std::optional<DateInterval> stated;
  if (from || to) {
    stated = DateInterval{from ? parseInstant(*from, *calendar) : now - 604'800s,
                          to ? parseInstant(*to, *calendar) : now};
  }
  const DateInterval range = stated.value_or(DateInterval{now - 604'800s, now});
  const IndexPolicy policy = IndexPolicy::fromSettings(*UserSettings::shared());
  const ContextSourceReaders readers = LiveContextReaders::make(activity);
  const std::string& reader = request.reader;
  json answer;
  if (reader == "meetings") {
    answer = meetingsJson(readers.meetings(range, {}), zoneId);
  } else if (reader == "activity") {
    const std::set<std::string> terms(request.terms.begin(), request.terms.end());
    answer = activitiesJson(readers.activity(terms, stated, policy, now, {}), zoneId);
  } else if (reader == "files") {
    SearchIntent::Arguments intent{.resourceType = ResourceType::file(), .timeRange = stated};
    intent.keywords = request.terms;
    json list = json::array();
    for (const auto& each : readers.files(SearchIntent(intent), {})) list.push_back(toJson(each));
    answer = list;
  } else if (reader == "visits") {
    answer = visitsJson(
        readers.visits(range, request.terms, policy, valueOf(request.options, "--browser"), {}),
        zoneId);
  } else if (reader == "segments") {
    answer = segmentsJson(readers.segments(request.terms, stated), zoneId);
  } else if (reader == "tabs") {
    answer = tabsJson(readers.tabs({range}, request.terms), zoneId);
  } else if (reader == "pageFrames") {
    answer = framesJson(readers.pageFrames(range, request.terms), zoneId);
  } else if (reader == "pageFramesMatchingAny") {
    answer = framesJson(readers.pageFramesMatchingAny(range, request.terms), zoneId);
  } else {
    throw UsageError("context read: unknown reader " + reader);
  }
  return {{"reader", reader}, {"range", intervalJson(stated, zoneId)}, {"answer", answer}};
}

ContextSourceOptions sourcesWithout(const std::optional<std::string>& off) {
  ContextSourceOptions options;
  options.calendar = options.browser = options.files = options.activity = true;
  if (!off) return options;
  std::stringstream names(*off);
  for (std::string name; std::getline(names, name, ',');) {
    if (name == "calendar") options.calendar = false;
    else if (name == "browser") options.browser = false;
    else if (name == "files") options.files = false;
    else if (name == "activity") options.activity = false;
    else throw UsageError("context pipeline: --off names no source " + name);
  }
  return options;
}

json pipelineCommand(const Arguments& arguments) {
  if (arguments.size() < 3 || arguments[2].starts_with("--")) throw UsageError(kUsage);
  const std::string& query = arguments[2];
  std::set<std::string> allowed = frontDoorOptionNames();
  allowed.insert({"--readers", "--anchor", "--off"});
  std::map<std::string, std::string> options =
      namedOptions(arguments, 3, allowed, "context pipeline");
  const auto readersPath = valueOf(options, "--readers");
  if (!readersPath) throw UsageError("context pipeline needs --readers <r.json>");
  const auto anchorText = valueOf(options, "--anchor");
  const auto off = valueOf(options, "--off");
  for (const char* own : {"--readers", "--anchor", "--off"}) options.erase(own);

  const auto [plan, zoneId, now] = planThroughFrontDoor(query, options);
  const std::optional<ContextualMivora> question = contextualMivora(plan);
  if (!question) throw UsageError("\"" + query + "\" is no contextual question");
  const auto calendar = IcuCalendar::make(zoneId);
  if (!calendar) throw UsageError("unknown time zone " + zoneId);
  const std::optional<Date> anchor =
      anchorText ? std::optional(parseInstant(*anchorText, *calendar)) : std::nullopt;
  const FileContextReaders file = fileContextReaders(readJsonFile(*readersPath), *calendar, zoneId);

  const ContextSearchResult result =
      ContextualSearch::enrich(*question, {}, anchor, sourcesWithout(off), now, file.readers, {},
                               EnrichmentStages::standard(), calendar.get());
  json diagnostics = json::array();
  for (const ContextDiagnostic diagnostic : result.diagnostics) {
    diagnostics.push_back(std::string(toString(diagnostic)));
  }
  json candidates = json::array();
  for (const auto& each : result.candidates) candidates.push_back(toJson(each));
  return {{"query", query},
          {"contextualMivora", contextualJson(question, zoneId)},
          {"calls", *file.calls},
          {"notice", result.notice},
          {"diagnostics", diagnostics},
          {"candidates", candidates}};
}

}  // namespace

json contextCommand(const Arguments& arguments,
                    const LiveContextReaders::ActivityStores& activity) {
  if (arguments.size() >= 2 && arguments[1] == "read") return readCommand(arguments, activity);
  if (arguments.size() >= 2 && arguments[1] == "pipeline") return pipelineCommand(arguments);
  if (arguments.size() >= 2 && arguments[1] == "plan") return contextPlanCommand(arguments);
  if (arguments.size() >= 2 && arguments[1] == "score") return contextScoreCommand(arguments);
  throw UsageError(kUsage);
}

}  // namespace mivora::probe
