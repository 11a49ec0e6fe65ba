// mivora-probe calendar events|meetings --from <ISO-8601> --to <ISO-8601> [--tz <zone>]
// The events (or the timed meetings, with their notice) that the calendar context reads from
// this machine's calendar files in the range, instants printed in the zone (the process's own
// when left out). Point HOME and XDG_* elsewhere to keep the user's calendars out.
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "app/context/LiveServices.h"
#include "core/sources/CalendarContext.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds kReadBound{60000};

const std::set<std::string> kOptionNames = {"--from", "--to", "--tz"};
constexpr const char* kUsage =
    "calendar takes events or meetings, then --from <ISO-8601> --to <ISO-8601> [--tz <zone>]";

json optionalText(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

json eventJson(const CalendarEvent& event, const std::string& zoneId) {
  return {{"identifier", *event.identifier},
          {"title", event.title},
          {"start", formatInstant(event.start, zoneId)},
          {"end", formatInstant(event.end, zoneId)},
          {"isAllDay", event.isAllDay},
          {"calendar", event.calendar},
          {"location", optionalText(*event.location)},
          {"notes", optionalText(*event.notes)},
          {"attendees", *event.attendees}};
}

}  // namespace

json calendarCommand(const Arguments& arguments) {
  if (arguments.size() < 2 || (arguments[1] != "events" && arguments[1] != "meetings")) {
    throw UsageError(kUsage);
  }
  for (std::size_t i = 2; i < arguments.size(); i += 2) {
    if (!kOptionNames.contains(arguments[i]) || i + 1 >= arguments.size()) throw UsageError(kUsage);
  }
  const auto zone = option(arguments, "--tz");
  const auto calendar = IcuCalendar::make(zone);
  if (!calendar) throw UsageError("unknown time zone " + zone.value_or(""));
  const DateInterval range{parseInstant(requiredOption(arguments, "--from"), *calendar),
                           parseInstant(requiredOption(arguments, "--to"), *calendar)};
  if (range.end < range.start) throw UsageError("--to lies before --from");
  const std::string zoneId = calendar->timeZoneId();
  CalendarContext& context = LiveServices::calendar();
  // As the evaluation mode does: the calendars are read before the first request, within a
  // bound; past it, the request answers from what was read, as a search would.
  const bool read = context.waitUntilRead(kReadBound);
  const CalendarStore::Reading reading{.deadline = std::chrono::steady_clock::now() +
                                                   (read ? kReadBound : CalendarContext::kReadBudget)};
  if (arguments[1] == "events") {
    json events = json::array();
    for (const auto& event : context.events(range, reading)) events.push_back(eventJson(event, zoneId));
    return {{"authorized", context.authorized()}, {"events", events}};
  }
  const CalendarContextResult result = context.meetings(range);
  json meetings = json::array();
  for (const auto& meeting : result.meetings) {
    meetings.push_back({{"title", meeting.title},
                        {"start", formatInstant(meeting.start, zoneId)},
                        {"end", formatInstant(meeting.end, zoneId)}});
  }
  return {{"meetings", meetings}, {"notice", optionalText(result.notice)}};
}

}  // namespace mivora::probe
