// mivora-probe activity search [--from <ISO>] [--to <ISO>] [<terms>…]
// The activity history as recent items and contextual search read it: the evidence store and
// the activity timeline of this user's data folder, merged newest first, under the settings'
// index policy (point HOME and XDG_* elsewhere to read a fixture home instead).
#include <chrono>
#include <set>

#include "core/capture/ActivityHistory.h"
#include "core/capture/MivoraActivityCoding.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

struct ActivityArguments {
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::set<std::string> terms;
};

ActivityArguments parsed(const Arguments& arguments) {
  if (arguments.size() < 2 || arguments[1] != "search") {
    throw UsageError("activity takes search");
  }
  ActivityArguments result;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--from" || argument == "--to") {
      if (i + 1 == arguments.size()) throw UsageError(argument + " needs a value");
      (argument == "--from" ? result.from : result.to) = arguments[++i];
    } else if (argument.starts_with("--")) {
      throw UsageError("activity: unknown option " + argument);
    } else {
      result.terms.insert(text::lowercased(argument));
    }
  }
  return result;
}

json activityJson(const MivoraActivity& activity, const std::string& timeZone) {
  return MivoraActivityCoding::encodedWithDate(activity, formatInstant(activity.date, timeZone));
}

}  // namespace

json activityCommand(const Arguments& arguments, ActivityHistory& history) {
  const ActivityArguments request = parsed(arguments);
  const auto calendar = IcuCalendar::make();
  if (!calendar) throw UsageError("no calendar for this machine's time zone");
  const Date now = std::chrono::system_clock::now();
  std::optional<DateInterval> range;
  if (request.from || request.to) {
    range = DateInterval{request.from ? parseInstant(*request.from, *calendar) : kDistantPast,
                         request.to ? parseInstant(*request.to, *calendar) : now};
  }
  const IndexPolicy policy = IndexPolicy::fromSettings(*UserSettings::shared());
  json activities = json::array();
  for (const MivoraActivity& activity :
       history.search(request.terms, range, policy, now)) {
    activities.push_back(activityJson(activity, calendar->timeZoneId()));
  }
  return {{"activities", activities}};
}

}  // namespace mivora::probe
