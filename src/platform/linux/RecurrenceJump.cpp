#include "platform/linux/RecurrenceJump.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace mivora {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

bool isUnset(const short* parts) { return parts[0] == ICAL_RECURRENCE_ARRAY_MAX; }

// The weekly rule's BYDAY weekdays, when they are plain weekdays, each named once, and the
// first start falls on the first of them in a week that begins on WKST: then every period
// holds all of them, the first one included.
std::optional<int> weekdaysOfEveryWeek(const icalrecurrencetype& rule, const icaltimetype& first) {
  const int weekStart = rule.week_start == ICAL_NO_WEEKDAY ? ICAL_MONDAY_WEEKDAY : rule.week_start;
  const auto placeInWeek = [weekStart](int weekday) { return (weekday - weekStart + 7) % 7; };
  const int firstWeekday = icaltime_day_of_week(first);
  unsigned named = 0;
  int count = 0;
  for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
    if (icalrecurrencetype_day_position(rule.by_day[i]) != 0) return std::nullopt;
    const int weekday = icalrecurrencetype_day_day_of_week(rule.by_day[i]);
    if (weekday < ICAL_SUNDAY_WEEKDAY || weekday > ICAL_SATURDAY_WEEKDAY) return std::nullopt;
    if ((named & (1U << weekday)) != 0) return std::nullopt;
    if (placeInWeek(weekday) < placeInWeek(firstWeekday)) return std::nullopt;
    named |= 1U << weekday;
    ++count;
  }
  if ((named & (1U << firstWeekday)) == 0) return std::nullopt;
  return count;
}

// How many occurrences each period of INTERVAL units holds, when every period holds the same
// ones; nothing for a rule whose occurrences do not come at a fixed pace.
std::optional<int> occurrencesPerPeriod(const icalrecurrencetype& rule, const icaltimetype& first) {
  if (rule.interval < 1 || (rule.rscale != nullptr && *rule.rscale != '\0')) return std::nullopt;
  for (const short* parts : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_month_day,
                             rule.by_year_day, rule.by_week_no, rule.by_month, rule.by_set_pos}) {
    if (!isUnset(parts)) return std::nullopt;
  }
  const bool everyDay = isUnset(rule.by_day);
  switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
      // libical steps these in a zone's wall time by other rules across its offset changes.
      if (!icaltime_is_utc(first) || !everyDay) return std::nullopt;
      return 1;
    case ICAL_DAILY_RECURRENCE:
      if (!everyDay) return std::nullopt;
      return 1;
    case ICAL_WEEKLY_RECURRENCE:
      if (everyDay) return 1;
      return weekdaysOfEveryWeek(rule, first);
    case ICAL_MONTHLY_RECURRENCE:
      if (!everyDay || first.day > 28) return std::nullopt;
      return 1;
    case ICAL_YEARLY_RECURRENCE:
      if (!everyDay || (first.month == 2 && first.day == 29)) return std::nullopt;
      return 1;
    default:
      return std::nullopt;
  }
}

// The length of one unit of a frequency that steps by a fixed number of seconds of wall time.
std::optional<std::int64_t> secondsPerUnit(icalrecurrencetype_frequency frequency) {
  switch (frequency) {
    case ICAL_SECONDLY_RECURRENCE: return 1;
    case ICAL_MINUTELY_RECURRENCE: return 60;
    case ICAL_HOURLY_RECURRENCE: return 3600;
    case ICAL_DAILY_RECURRENCE: return kSecondsPerDay;
    case ICAL_WEEKLY_RECURRENCE: return 7 * kSecondsPerDay;
    default: return std::nullopt;
  }
}

// Seconds of wall time since 1970, as if the time were UTC.
std::int64_t wallSeconds(const icaltimetype& time) {
  using namespace std::chrono;
  const sys_days day{year{time.year} / time.month / time.day};
  const std::int64_t seconds = time.is_date ? 0 : time.hour * 3600 + time.minute * 60 + time.second;
  return day.time_since_epoch().count() * kSecondsPerDay + seconds;
}

// The wall time of an instant where the rule's times are read: the start's zone, or the local
// zone for a date or a floating time.
icaltimetype wallTimeAt(std::time_t instant, const icaltimetype& first) {
  if (!first.is_date && first.zone != nullptr) {
    return icaltime_from_timet_with_zone(instant, 0, first.zone);
  }
  std::tm fields{};
  localtime_r(&instant, &fields);
  icaltimetype time = icaltime_null_time();
  time.year = fields.tm_year + 1900;
  time.month = fields.tm_mon + 1;
  time.day = fields.tm_mday;
  time.hour = fields.tm_hour;
  time.minute = fields.tm_min;
  time.second = fields.tm_sec;
  return time;
}

// Whole periods of INTERVAL units from `first` to `target`, none when `target` comes first.
std::int64_t periodsUntil(const icalrecurrencetype& rule, const icaltimetype& first,
                          const icaltimetype& target) {
  if (const auto unit = secondsPerUnit(rule.freq)) {
    const std::int64_t elapsed = wallSeconds(target) - wallSeconds(first);
    return elapsed <= 0 ? 0 : elapsed / (*unit * rule.interval);
  }
  const std::int64_t months = (static_cast<std::int64_t>(target.year) - first.year) * 12 +
                              (target.month - first.month);
  const std::int64_t units = rule.freq == ICAL_YEARLY_RECURRENCE ? months / 12 : months;
  return units <= 0 ? 0 : units / rule.interval;
}

icaltimetype advancedBy(icaltimetype time, const icalrecurrencetype& rule, std::int64_t periods) {
  const std::int64_t units = periods * rule.interval;
  if (const auto unit = secondsPerUnit(rule.freq)) {
    const std::int64_t seconds = units * *unit;
    icaltime_adjust(&time, static_cast<int>(seconds / kSecondsPerDay), 0, 0,
                    static_cast<int>(seconds % kSecondsPerDay));
    return time;
  }
  const std::int64_t months = rule.freq == ICAL_YEARLY_RECURRENCE ? units * 12 : units;
  const std::int64_t monthIndex = time.month - 1 + months;
  time.year += static_cast<int>(monthIndex / 12);
  time.month = static_cast<int>(monthIndex % 12) + 1;
  return time;
}

}  // namespace

RecurrenceJump RecurrenceJump::toward(const icalrecurrencetype& rule, const icaltimetype& first,
                                      std::time_t earliest) {
  const auto perPeriod = occurrencesPerPeriod(rule, first);
  if (!perPeriod) return {};
  icaltimetype target = wallTimeAt(earliest, first);
  icaltime_adjust(&target, -1, 0, 0, 0);
  // A period less, so the walk starts before the target whatever the day or time in the period.
  const std::int64_t periods = periodsUntil(rule, first, target) - 1;
  if (periods < 1) return {};
  const std::int64_t passed = periods * *perPeriod;
  if (rule.count > 0 && passed >= rule.count) return {.kind = Kind::nothingLeft};
  return {.kind = Kind::resume,
          .start = advancedBy(first, rule, periods),
          .count = rule.count > 0 ? static_cast<int>(rule.count - passed) : 0};
}

}  // namespace mivora
