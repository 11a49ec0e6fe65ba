#include "platform/linux/RecurrenceJump.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <optional>

namespace mivora {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

bool isUnset(const short* parts) { return parts[0] == ICAL_RECURRENCE_ARRAY_MAX; }

// Each period of `units` units of the rule's frequency holds `occurrences` occurrences, at the
// same places in the period; so does the stretch from any occurrence's time to the same time a
// period later.
struct Pace {
  std::int64_t units;
  std::int64_t occurrences;
};

// The weekdays of a BYDAY list (bit 1 << ICAL_SUNDAY_WEEKDAY … ICAL_SATURDAY_WEEKDAY), when
// each is a plain weekday named once.
std::optional<unsigned> plainWeekdays(const icalrecurrencetype& rule) {
  unsigned named = 0;
  for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
    if (icalrecurrencetype_day_position(rule.by_day[i]) != 0) return std::nullopt;
    const int weekday = icalrecurrencetype_day_day_of_week(rule.by_day[i]);
    if (weekday < ICAL_SUNDAY_WEEKDAY || weekday > ICAL_SATURDAY_WEEKDAY) return std::nullopt;
    if ((named & (1U << weekday)) != 0) return std::nullopt;
    named |= 1U << weekday;
  }
  return named;
}

// A daily rule on some weekdays: its days (every INTERVAL-th from the first) fall on the same
// weekdays again after lcm(INTERVAL, 7) days, and a period that long holds those of its days
// whose weekday is named. A start on a weekday not named is no occurrence and is not counted;
// a start a period later is none either, so the walk goes on from it the same way.
std::optional<Pace> dailyOnWeekdays(const icalrecurrencetype& rule, const icaltimetype& first) {
  const auto named = plainWeekdays(rule);
  if (!named) return std::nullopt;
  const std::int64_t days = std::lcm<std::int64_t>(rule.interval, 7);
  std::int64_t occurrences = 0;
  for (std::int64_t day = 0; day < days; day += rule.interval) {
    const int weekday =
        static_cast<int>((icaltime_day_of_week(first) - ICAL_SUNDAY_WEEKDAY + day) % 7) +
        ICAL_SUNDAY_WEEKDAY;
    if ((*named & (1U << weekday)) != 0) ++occurrences;
  }
  if (occurrences == 0) return std::nullopt;  // nothing to count: the rule never occurs
  return Pace{.units = days, .occurrences = occurrences};
}

// A weekly rule on some weekdays: the stretch from the start to the same time INTERVAL weeks
// later holds the named days from the start on in its week (WKST begins a week), and in the
// week INTERVAL weeks later those before it: each named day once, whatever WKST. As for a
// daily rule, a start on a weekday not named is no occurrence, nor is one INTERVAL weeks later.
std::optional<Pace> weeklyOnWeekdays(const icalrecurrencetype& rule) {
  const auto named = plainWeekdays(rule);
  if (!named || *named == 0) return std::nullopt;
  return Pace{.units = rule.interval, .occurrences = std::popcount(*named)};
}

// The pace of a rule whose occurrences come at a fixed one; nothing for any other rule.
std::optional<Pace> paceOf(const icalrecurrencetype& rule, const icaltimetype& first) {
  if (rule.interval < 1 || (rule.rscale != nullptr && *rule.rscale != '\0')) return std::nullopt;
  for (const short* parts : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_month_day,
                             rule.by_year_day, rule.by_week_no, rule.by_month, rule.by_set_pos}) {
    if (!isUnset(parts)) return std::nullopt;
  }
  const Pace everyUnit{.units = rule.interval, .occurrences = 1};
  const bool everyDay = isUnset(rule.by_day);
  switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
      // libical steps these in a zone's wall time by other rules across its offset changes.
      if (!icaltime_is_utc(first) || !everyDay) return std::nullopt;
      return everyUnit;
    case ICAL_DAILY_RECURRENCE:
      return everyDay ? everyUnit : dailyOnWeekdays(rule, first);
    case ICAL_WEEKLY_RECURRENCE:
      return everyDay ? everyUnit : weeklyOnWeekdays(rule);
    case ICAL_MONTHLY_RECURRENCE:
      if (!everyDay || first.day > 28) return std::nullopt;
      return everyUnit;
    case ICAL_YEARLY_RECURRENCE:
      if (!everyDay || (first.month == 2 && first.day == 29)) return std::nullopt;
      return everyUnit;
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

// Whole periods from `first` to `target`, none when `target` comes first.
std::int64_t periodsUntil(const icalrecurrencetype& rule, const Pace& pace,
                          const icaltimetype& first, const icaltimetype& target) {
  if (const auto unit = secondsPerUnit(rule.freq)) {
    const std::int64_t elapsed = wallSeconds(target) - wallSeconds(first);
    return elapsed <= 0 ? 0 : elapsed / (*unit * pace.units);
  }
  const std::int64_t months = (static_cast<std::int64_t>(target.year) - first.year) * 12 +
                              (target.month - first.month);
  const std::int64_t units = rule.freq == ICAL_YEARLY_RECURRENCE ? months / 12 : months;
  return units <= 0 ? 0 : units / pace.units;
}

icaltimetype advancedBy(icaltimetype time, const icalrecurrencetype& rule, const Pace& pace,
                        std::int64_t periods) {
  const std::int64_t units = periods * pace.units;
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

// The weekdays on which a rule at a fixed pace occurs, for a daily or weekly one.
std::optional<unsigned> weekdaysOf(const icalrecurrencetype& rule, const icaltimetype& first) {
  constexpr unsigned kEveryWeekday = ((1U << (ICAL_SATURDAY_WEEKDAY + 1)) - 1) &
                                     ~((1U << ICAL_SUNDAY_WEEKDAY) - 1);
  if (!paceOf(rule, first)) return std::nullopt;
  if (!isUnset(rule.by_day)) return plainWeekdays(rule);
  switch (rule.freq) {
    case ICAL_DAILY_RECURRENCE: return kEveryWeekday;
    case ICAL_WEEKLY_RECURRENCE: return 1U << icaltime_day_of_week(first);
    default: return std::nullopt;
  }
}

}  // namespace

RecurrenceJump RecurrenceJump::toward(const icalrecurrencetype& rule, const icaltimetype& first,
                                      std::time_t earliest) {
  const auto pace = paceOf(rule, first);
  if (!pace) return {};
  icaltimetype target = wallTimeAt(earliest, first);
  icaltime_adjust(&target, -1, 0, 0, 0);
  // Whole periods of seconds, days or weeks end at the target or before it. Months and years
  // are counted by their numbers alone, so one period less starts the walk before the target
  // whatever the day or time in the period.
  const std::int64_t periods =
      periodsUntil(rule, *pace, first, target) - (secondsPerUnit(rule.freq) ? 0 : 1);
  if (periods < 1) return {};
  const std::int64_t passed = periods * pace->occurrences;
  if (rule.count > 0 && passed >= rule.count) return {.kind = Kind::nothingLeft};
  return {.kind = Kind::resume,
          .start = advancedBy(first, rule, *pace, periods),
          .count = rule.count > 0 ? static_cast<int>(rule.count - passed) : 0};
}

std::optional<std::vector<icaltimetype>> RecurrenceJump::possibleStarts(
    const icalrecurrencetype& rule, const icaltimetype& first, std::time_t earliest,
    std::time_t latest) {
  constexpr int kDaysInWeek = 7;
  const auto weekdays = weekdaysOf(rule, first);
  if (!weekdays || latest < earliest) return std::nullopt;
  // A day either side covers a zone's changes of offset within the stretch.
  icaltimetype day = wallTimeAt(earliest, first);
  icaltime_adjust(&day, -1, 0, 0, 0);
  icaltimetype lastDay = wallTimeAt(latest, first);
  icaltime_adjust(&lastDay, 1, 0, 0, 0);
  std::vector<icaltimetype> starts;
  for (int days = 0; icaltime_compare_date_only(day, lastDay) <= 0; ++days) {
    if (days == kDaysInWeek) return std::nullopt;
    if ((*weekdays & (1U << icaltime_day_of_week(day))) != 0) {
      icaltimetype start = first;
      start.year = day.year;
      start.month = day.month;
      start.day = day.day;
      starts.push_back(start);
    }
    icaltime_adjust(&day, 1, 0, 0, 0);
  }
  return starts;
}

}  // namespace mivora
