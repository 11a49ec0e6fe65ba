// mivora-probe temporal "<text>" --now <ISO-8601> [--tz <zone>] [--locale <id>]
// Prints the time expression the resolver finds in the text, with the shipped lexicon, as
// seen at `--now` in the given zone (the process's zone and locale when left out).
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/understanding/temporal/TemporalLexicon.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

const std::set<std::string> kOptionNames = {"--now", "--tz", "--locale"};

struct TemporalArguments {
  std::string text;
  std::string now;
  std::optional<std::string> zone;
  std::optional<std::string> locale;
};

TemporalArguments parseArguments(const Arguments& arguments) {
  if (arguments.size() < 2 || kOptionNames.contains(arguments[1])) {
    throw UsageError("temporal takes a text, then --now <ISO-8601> [--tz <zone>] [--locale <id>]");
  }
  TemporalArguments parsed{.text = arguments[1]};
  std::optional<std::string> now;
  for (std::size_t i = 2; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (!kOptionNames.contains(name)) throw UsageError("temporal: unknown argument " + name);
    if (i + 1 >= arguments.size()) throw UsageError("temporal: " + name + " needs a value");
    const std::string& value = arguments[i + 1];
    if (name == "--now") now = value;
    if (name == "--tz") parsed.zone = value;
    if (name == "--locale") parsed.locale = value;
  }
  if (!now) throw UsageError("missing --now");
  parsed.now = *now;
  return parsed;
}

json toJson(const TemporalMatch& match, const std::string& zoneId) {
  json clock = nullptr;
  if (match.clockHour)
    clock = {{"hour", *match.clockHour}, {"minute", match.clockMinute.value_or(0)}};
  return {
      {"start", formatInstant(match.interval.start, zoneId)},
      {"end", formatInstant(match.interval.end, zoneId)},
      {"consumedTokens", match.consumedTokens},
      {"clock", clock},
  };
}

}  // namespace

json temporalCommand(const Arguments& arguments) {
  const TemporalArguments parsed = parseArguments(arguments);
  std::shared_ptr<IcuCalendar> calendar = IcuCalendar::make(parsed.zone, parsed.locale);
  if (!calendar) throw UsageError("unknown time zone " + parsed.zone.value_or(""));
  const Date now = parseInstant(parsed.now, *calendar);
  const TemporalResolver resolver(TemporalLexicon::shared(), calendar);
  const auto match = resolver.resolve(parsed.text, now);
  if (!match) return nullptr;
  return toJson(*match, calendar->timeZoneId());
}

}  // namespace mivora::probe
