// mivora-probe analyze "<query>" --now <ISO-8601> [--tz <zone>] [--locale <id>] [--apps
// <file.json>] Prints the whole analysis of the query with the shipped lexicons, as seen at `--now`
// in the given zone. `--apps` names a fixed application catalog (a JSON array of applications) for
// output that does not depend on what is installed; without it the live catalog is asked.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/context/LiveServices.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/StaticAppCatalog.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "core/understanding/planning/LivePeopleCatalog.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

const std::set<std::string> kOptionNames = {"--now", "--tz", "--locale", "--apps"};

struct AnalyzeArguments {
  std::string query;
  std::string now;
  std::optional<std::string> zone;
  std::optional<std::string> locale;
  std::optional<std::string> appsFile;
};

AnalyzeArguments parseArguments(const Arguments& arguments) {
  if (arguments.size() < 2 || kOptionNames.contains(arguments[1])) {
    throw UsageError(
        "analyze takes a query, then --now <ISO-8601> [--tz <zone>] [--locale <id>] [--apps "
        "<file.json>]");
  }
  AnalyzeArguments parsed{.query = arguments[1]};
  std::optional<std::string> now;
  for (std::size_t i = 2; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (!kOptionNames.contains(name)) throw UsageError("analyze: unknown argument " + name);
    if (i + 1 >= arguments.size()) throw UsageError("analyze: " + name + " needs a value");
    const std::string& value = arguments[i + 1];
    if (name == "--now") now = value;
    if (name == "--tz") parsed.zone = value;
    if (name == "--locale") parsed.locale = value;
    if (name == "--apps") parsed.appsFile = value;
  }
  if (!now) throw UsageError("missing --now");
  parsed.now = *now;
  return parsed;
}

std::shared_ptr<const AppCatalogProviding> appCatalog(const std::optional<std::string>& file) {
  if (!file) return LiveServices::appCatalog();
  try {
    return std::make_shared<StaticAppCatalog>(StaticAppCatalog::fromJson(readJsonFile(*file)));
  } catch (const StaticAppCatalog::DecodingError& error) {
    throw UsageError(*file + " is not an application catalog: " + error.what());
  }
}

template <typename Value>
json optionalJson(const std::optional<Value>& value) {
  return value ? json(*value) : json(nullptr);
}

json resourceTypeJson(const std::optional<ResourceType>& type) {
  if (!type) return nullptr;
  constexpr const char* kKinds[] = {"file", "application", "window", "clipboard"};
  json result = {{"kind", kKinds[static_cast<int>(type->kind)]}, {"fileCategory", nullptr}};
  if (type->fileCategory) result["fileCategory"] = toString(*type->fileCategory);
  return result;
}

json appJson(const AppEntry& app) {
  return {{"name", app.name},
          {"bundleID", optionalJson(app.bundleID)},
          {"path", optionalJson(app.path)},
          {"isBrowser", app.isBrowser},
          {"aliases", app.aliases}};
}

json appJson(const std::optional<AppEntry>& app) { return app ? appJson(*app) : json(nullptr); }

json mentionJson(const QueryAnalysis::AppMention& mention) {
  return {{"app", appJson(mention.app)},
          {"tokenRange", {mention.tokenRange.start, mention.tokenRange.end}},
          {"isTarget", mention.isTarget},
          {"isAnchor", mention.isAnchor}};
}

json timeJson(const std::optional<TemporalMatch>& match, const std::string& zoneId) {
  if (!match) return nullptr;
  json clock = nullptr;
  if (match->clockHour)
    clock = {{"hour", *match->clockHour}, {"minute", match->clockMinute.value_or(0)}};
  return {{"start", formatInstant(match->interval.start, zoneId)},
          {"end", formatInstant(match->interval.end, zoneId)},
          {"consumedTokens", match->consumedTokens},
          {"clock", clock}};
}

template <typename E>
json enumJson(const std::optional<E>& value) {
  return value ? json(toString(*value)) : json(nullptr);
}

json analysisJson(const QueryAnalysis& analysis, const std::string& zoneId) {
  json apps = json::array();
  for (const auto& mention : analysis.apps) apps.push_back(mentionJson(mention));
  json anchorApps = json::array();
  for (const AppEntry& app : analysis.anchorApps()) anchorApps.push_back(appJson(app));
  json anchorClock = nullptr;
  if (analysis.anchorClock) {
    anchorClock = {{"hour", analysis.anchorClock->hour}, {"minute", analysis.anchorClock->minute}};
  }
  return {
      {"query", analysis.query},
      {"tokens", analysis.tokens},
      {"lowerTokens", analysis.lowerTokens},
      {"delexicalized", analysis.delexicalized},
      {"time", timeJson(analysis.time, zoneId)},
      {"apps", apps},
      {"people", analysis.people},
      {"symbols", analysis.symbols},
      {"filenames", analysis.filenames},
      {"sites", analysis.sites},
      {"folder", optionalJson(analysis.folder)},
      {"fileKind", enumJson(analysis.fileKind)},
      {"task", enumJson(analysis.task)},
      {"relation", enumJson(analysis.relation)},
      {"anchorTerms", analysis.anchorTerms},
      {"hasWebWords", analysis.hasWebWords},
      {"ordering", toString(analysis.ordering)},
      {"deixis", analysis.deixis},
      {"explicitFilter", resourceTypeJson(analysis.explicitFilter)},
      {"subjectWords", analysis.subjectWords},
      {"grammarWords", analysis.grammarWords},
      {"kindWords", analysis.kindWords},
      {"extraAppWords", analysis.extraAppWords},
      {"anchorHasEvent", analysis.anchorHasEvent},
      {"anchorClock", anchorClock},
      {"mentionsOwnPerception", analysis.mentionsOwnPerception},
      {"quantity", optionalJson(analysis.quantity)},
      {"mentionsClipboard", analysis.mentionsClipboard},
      {"mentionsTabs", analysis.mentionsTabs},
      {"targetApp", appJson(analysis.targetApp())},
      {"sourceApp", appJson(analysis.sourceApp())},
      {"anchorApps", anchorApps},
  };
}

}  // namespace

json analyzeCommand(const Arguments& arguments) {
  const AnalyzeArguments parsed = parseArguments(arguments);
  std::shared_ptr<IcuCalendar> calendar = IcuCalendar::make(parsed.zone, parsed.locale);
  if (!calendar) throw UsageError("unknown time zone " + parsed.zone.value_or(""));
  const Date now = parseInstant(parsed.now, *calendar);
  const QueryAnalyzer analyzer(QueryLexicon::shared(), appCatalog(parsed.appsFile),
                               std::make_shared<LivePeopleCatalog>(LiveServices::queryPlanner()),
                               TemporalResolver(TemporalLexicon::shared(), calendar));
  return analysisJson(analyzer.analyze(parsed.query, now), calendar->timeZoneId());
}

}  // namespace mivora::probe
