// mivora-probe context plan "<query>" [--now <ISO>] [--tz <zone>] [--meetings <m.json>]
//   [--choices <c.json>]
//   The contextual question of the query in time: its meeting range, the meetings of the file
//   it names ([{"title", "start", "end"}]), the interval its relation cuts around each, and the
//   anchor the earlier choices of the file give ([{"query", "candidateID", "date"}], newest
//   first).
// mivora-probe context score "<query>" --from <ISO> --to <ISO> --candidates <c.json>
//   [--observations <o.json>] [--now <ISO>] [--tz <zone>]
//   The evidence pass over the candidates for the interval: the kept ones best first, with
//   their signals, "contextScore" and explanations.
#include <algorithm>
#include <map>
#include <set>

#include "app/context/LiveServices.h"
#include "core/contextual/ContextEvidencePass.h"
#include "core/contextual/ContextScoring.h"
#include "core/contextual/ContextualPlan.h"
#include "core/ranking/AppleSemanticMatcher.h"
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

struct Question {
  ContextualMivora plan;
  std::shared_ptr<const Calendar> calendar;
  std::string zoneId;
  Date now;
  std::map<std::string, std::string> options;  // the command's own
};

// The query's contextual question through the front door; the command's own options apart.
Question question(const Arguments& arguments, const std::set<std::string>& own,
                  const std::string& command) {
  if (arguments.size() < 3 || arguments[2].starts_with("--")) {
    throw UsageError(command + " takes a query first");
  }
  std::set<std::string> allowed = frontDoorOptionNames();
  allowed.insert(own.begin(), own.end());
  std::map<std::string, std::string> options = namedOptions(arguments, 3, allowed, command);
  std::map<std::string, std::string> commandOptions;
  for (const std::string& name : own) {
    if (const auto found = options.find(name); found != options.end()) {
      commandOptions.insert(*found);
      options.erase(found);
    }
  }
  const auto [plan, zoneId, now] = planThroughFrontDoor(arguments[2], options);
  std::optional<ContextualMivora> contextual = contextualMivora(plan);
  if (!contextual) throw UsageError("\"" + arguments[2] + "\" is no contextual question");
  std::shared_ptr<const Calendar> calendar = IcuCalendar::make(zoneId);
  if (!calendar) throw UsageError("unknown time zone " + zoneId);
  return {*contextual, std::move(calendar), zoneId, now, std::move(commandOptions)};
}

std::optional<std::string> valueOf(const Question& asked, const std::string& name) {
  const auto found = asked.options.find(name);
  return found == asked.options.end() ? std::nullopt : std::optional(found->second);
}

std::vector<ChoiceRecord> choicesFromJson(const json& list, const Calendar& calendar) {
  std::vector<ChoiceRecord> choices;
  try {
    for (const json& each : list) {
      const json& date = each.at("date");
      choices.push_back({.query = each.value("query", std::string()),
                         .candidateID = each.value("candidateID", std::string()),
                         .date = date.is_number()
                                     ? dateFromSecondsSince1970(date.get<double>())
                                     : parseInstant(date.get<std::string>(), calendar)});
    }
  } catch (const json::exception& error) {
    throw UsageError(std::string("a choice does not fit: ") + error.what());
  }
  return choices;
}

}  // namespace

json contextPlanCommand(const Arguments& arguments) {
  const Question asked = question(arguments, {"--meetings", "--choices"}, "context plan");
  const Calendar& calendar = *asked.calendar;
  std::vector<MivoraMeeting> meetings;
  if (const auto path = valueOf(asked, "--meetings")) {
    meetings = meetingsFromJson(readJsonFile(*path), calendar);
  }
  const auto matches = ContextualPlan::matchingMeetings(asked.plan, meetings, calendar);
  json matched = json::array();
  for (const MivoraMeeting& meeting : matches) {
    matched.push_back(
        {{"title", meeting.title},
         {"start", formatInstant(meeting.start, asked.zoneId)},
         {"end", formatInstant(meeting.end, asked.zoneId)},
         {"interval",
          intervalJson(ContextualPlan::interval(asked.plan, meeting, calendar), asked.zoneId)}});
  }
  std::optional<Date> anchor;
  if (const auto path = valueOf(asked, "--choices")) {
    anchor = ContextualPlan::anchor(asked.plan, choicesFromJson(readJsonFile(*path), calendar),
                                    asked.now);
  }
  return {{"query", arguments[2]},
          {"contextualMivora", contextualJson(asked.plan, asked.zoneId)},
          {"meetingRange",
           intervalJson(ContextualPlan::meetingRange(asked.plan, asked.now, calendar),
                        asked.zoneId)},
          {"matches", matched},
          {"anchor", anchor ? json(formatInstant(*anchor, asked.zoneId)) : json()}};
}

json contextScoreCommand(const Arguments& arguments) {
  const Question asked = question(
      arguments, {"--from", "--to", "--candidates", "--observations"}, "context score");
  const Calendar& calendar = *asked.calendar;
  const auto from = valueOf(asked, "--from");
  const auto to = valueOf(asked, "--to");
  const auto candidatesPath = valueOf(asked, "--candidates");
  if (!from || !to || !candidatesPath) {
    throw UsageError("context score needs --from, --to and --candidates");
  }
  const DateInterval interval{parseInstant(*from, calendar), parseInstant(*to, calendar)};
  std::vector<MivoraActivity> observations;
  if (const auto path = valueOf(asked, "--observations")) {
    observations = activitiesFromJson(readJsonFile(*path), calendar);
  }
  std::set<std::string> clipboardIds;
  for (const MivoraActivity& each : observations) {
    if (each.clipboardID) clipboardIds.insert(*each.clipboardID);
  }
  ContextEvidencePass pass({.plan = asked.plan,
                            .observations = observations,
                            .clipboardIds = clipboardIds,
                            .interval = interval,
                            .similarity = sentenceSimilarity(LiveServices::semanticMatcher())});
  std::vector<SearchCandidate> kept;
  try {
    for (const json& each : readJsonFile(*candidatesPath)) {
      if (auto candidate = pass.attach(candidateFromJson(each))) kept.push_back(*candidate);
    }
  } catch (const json::exception& error) {
    throw UsageError(std::string("a candidate does not fit: ") + error.what());
  }
  std::stable_sort(kept.begin(), kept.end(), ContextScoring::byContextScore);
  json list = json::array();
  for (const SearchCandidate& candidate : kept) {
    json entry = toJson(candidate);
    const auto explanations = pass.explanations().find(candidate.id());
    entry["explanations"] = explanations == pass.explanations().end()
                                ? json::array()
                                : json(explanations->second);
    list.push_back(std::move(entry));
  }
  return {{"query", arguments[2]},
          {"interval", intervalJson(interval, asked.zoneId)},
          {"candidates", list}};
}

}  // namespace mivora::probe
