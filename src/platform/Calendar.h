#pragma once

#include <cstdint>
#include <optional>

#include "core/runtime/Date.h"

namespace mivora {

// Calendar arithmetic in one time zone and one locale's week: days, weeks, months and years
// as the user's wall clock counts them. Every operation answers nothing rather than an
// instant outside what `Date` can hold (roughly the years 1678 to 2262).
//
// Wall times that a clock change skips move to the next existing time (02:30 on a spring-
// forward night becomes 03:00); wall times it repeats take their first occurrence.
//
// All operations may be called from any thread, concurrently.
class Calendar {
 public:
  enum class Unit {
    hour,  // always 3600 s of elapsed time
    day,   // a calendar day (23 or 25 hours across a clock change)
    week,  // a week of year, starting on the locale's first weekday
    month,
    year,
  };

  // The fields of the calendar day that holds an instant. `weekday` runs 1 = Sunday to
  // 7 = Saturday whatever the locale's first weekday is.
  struct DayFields {
    int year;
    int month;  // 1 = January
    int day;    // day of the month, from 1
    int weekday;
    friend bool operator==(const DayFields&, const DayFields&) = default;
  };

  virtual ~Calendar() = default;

  // The first instant of the calendar day that holds `instant`.
  virtual std::optional<Date> startOfDay(Date instant) const = 0;

  // `instant` moved by `amount` units without wrapping: adding a month to 31 January gives the
  // last day of February at the same wall time.
  virtual std::optional<Date> adding(Unit unit, std::int64_t amount, Date instant) const = 0;

  // The period of the unit that holds `instant`: from its first instant to the first instant
  // of the next period (the interval's end belongs to the next period).
  virtual std::optional<DateInterval> period(Unit unit, Date instant) const = 0;

  // The instant at `hour`:`minute`:00 on the calendar day of `day`; nothing for an hour
  // outside 0…23 or a minute outside 0…59.
  virtual std::optional<Date> settingTime(Date day, int hour, int minute) const = 0;

  // Midnight (or the first instant, when midnight is skipped) of the given date; nothing for
  // a month outside 1…12 or a day the month does not have, such as 30 February.
  virtual std::optional<Date> date(std::int64_t year, std::int64_t month,
                                   std::int64_t day) const = 0;

  virtual DayFields dayFields(Date instant) const = 0;
};

}  // namespace mivora
