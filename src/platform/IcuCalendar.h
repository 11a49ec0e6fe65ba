#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Calendar.h"

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace mivora {

// The Gregorian calendar of ICU in one time zone, with the first weekday of one locale. ICU's
// calendars are not safe to share between threads, so every operation holds `mutex_`; the
// operations are short and never call out.
class IcuCalendar final : public Calendar {
 public:
  // A calendar in the time zone with the IANA id (such as "Europe/Berlin") and the week of the
  // ICU locale id (such as "en_US" or "de_DE"); either left out means the process's own zone
  // or locale. Nothing when ICU does not know the zone named.
  static std::shared_ptr<IcuCalendar> make(std::optional<std::string> timeZoneId = std::nullopt,
                                           std::optional<std::string> localeId = std::nullopt);

  ~IcuCalendar() override;

  std::string timeZoneId() const;
  // 1 = Sunday … 7 = Saturday.
  int firstWeekday() const;

  std::optional<Date> startOfDay(Date instant) const override;
  std::optional<Date> adding(Unit unit, std::int64_t amount, Date instant) const override;
  std::optional<DateInterval> period(Unit unit, Date instant) const override;
  std::optional<Date> settingTime(Date day, int hour, int minute) const override;
  std::optional<Date> date(std::int64_t year, std::int64_t month, std::int64_t day) const override;
  DayFields dayFields(Date instant) const override;

 private:
  explicit IcuCalendar(std::unique_ptr<icu::Calendar> calendar);

  // Each helper expects `mutex_` to be held.
  bool load(Date instant) const;
  DayFields loadedDayFields() const;
  std::optional<Date> wallTime(std::int64_t year, std::int64_t month, std::int64_t day,
                               int hour = 0, int minute = 0) const;
  std::optional<DateInterval> hourPeriod(Date loadedInstant) const;

  mutable std::mutex mutex_;
  std::unique_ptr<icu::Calendar> calendar_;  // guarded by mutex_
};

}  // namespace mivora
