// mivora-probe temporal "<text>" --now <ISO-8601> [--tz <zone>] [--locale <id>]
// Prints the time expression the resolver finds in the text, with the shipped lexicon, as
// seen at `--now` in the given zone (the process's zone and locale when left out).
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "core/runtime/IcuText.h"
#include "core/understanding/TemporalLexicon.h"
#include "core/understanding/TemporalResolver.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"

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

int digits(const std::ssub_match& match) { return std::stoi(match.str()); }

std::chrono::nanoseconds fraction(const std::ssub_match& match) {
  if (!match.matched) return {};
  std::string nanos = match.str();
  nanos.resize(9, '0');
  return std::chrono::nanoseconds(std::stoll(nanos));
}

// seconds east of UTC, from "Z", "+02", "+0200" or "+02:00"
std::chrono::seconds utcOffset(const std::string& text) {
  if (text == "Z") return {};
  const int sign = text[0] == '-' ? -1 : 1;
  const int hours = std::stoi(text.substr(1, 2));
  const std::string rest = text.size() > 3 ? text.substr(text.size() - 2) : "00";
  return std::chrono::seconds(sign * (hours * 3600 + std::stoi(rest) * 60));
}

// "2024-03-12T12:00:00-04:00", "2024-03-12T16:00Z", or a wall time without an offset, read in
// the calendar's zone.
Date parseNow(const std::string& text, const Calendar& calendar) {
  static const std::regex kIso(
      R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)");
  std::smatch match;
  const auto invalid = [&] {
    return UsageError("--now is not an ISO-8601 date and time: " + text);
  };
  if (!std::regex_match(text, match, kIso)) throw invalid();
  const std::chrono::year_month_day day{std::chrono::year(digits(match[1])),
                                        std::chrono::month(static_cast<unsigned>(digits(match[2]))),
                                        std::chrono::day(static_cast<unsigned>(digits(match[3])))};
  const int hour = digits(match[4]);
  const int minute = digits(match[5]);
  const int second = match[6].matched ? digits(match[6]) : 0;
  if (!day.ok() || hour > 23 || minute > 59 || second > 59) throw invalid();
  const auto timeOfDay = std::chrono::hours(hour) + std::chrono::minutes(minute) +
                         std::chrono::seconds(second) + fraction(match[7]);
  if (match[8].matched) {
    const auto utc = std::chrono::sys_days(day) + timeOfDay - utcOffset(match[8].str());
    return std::chrono::time_point_cast<Date::duration>(utc);
  }
  const auto midnight =
      calendar.date(static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                    static_cast<unsigned>(day.day()));
  const auto wall = midnight ? calendar.settingTime(*midnight, hour, minute) : std::nullopt;
  if (!wall) throw invalid();
  return *wall + std::chrono::seconds(second) + fraction(match[7]);
}

// ISO-8601 with the zone's offset at that instant; milliseconds only when there are any.
std::string formatted(Date instant, const std::string& zoneId) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  const bool wholeSecond = ms % 1000 == 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(
      icu::UnicodeString(wholeSecond ? "yyyy-MM-dd'T'HH:mm:ssxxx" : "yyyy-MM-dd'T'HH:mm:ss.SSSxxx"),
      icu::Locale("en_US_POSIX"), status);
  format.adoptTimeZone(icu::TimeZone::createTimeZone(text::toUnicode(zoneId)));
  icu::UnicodeString out;
  format.format(static_cast<UDate>(ms), out);
  if (U_FAILURE(status)) throw std::runtime_error("cannot format an instant");
  return text::toUtf8(out);
}

json toJson(const TemporalMatch& match, const std::string& zoneId) {
  json clock = nullptr;
  if (match.clockHour)
    clock = {{"hour", *match.clockHour}, {"minute", match.clockMinute.value_or(0)}};
  return {
      {"start", formatted(match.interval.start, zoneId)},
      {"end", formatted(match.interval.end, zoneId)},
      {"consumedTokens", match.consumedTokens},
      {"clock", clock},
  };
}

}  // namespace

json temporalCommand(const Arguments& arguments) {
  const TemporalArguments parsed = parseArguments(arguments);
  std::shared_ptr<IcuCalendar> calendar = IcuCalendar::make(parsed.zone, parsed.locale);
  if (!calendar) throw UsageError("unknown time zone " + parsed.zone.value_or(""));
  const Date now = parseNow(parsed.now, *calendar);
  const TemporalResolver resolver(TemporalLexicon::shared(), calendar);
  const auto match = resolver.resolve(parsed.text, now);
  if (!match) return nullptr;
  return toJson(*match, calendar->timeZoneId());
}

}  // namespace mivora::probe
