#include "platform/IcuCalendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>

#include <cmath>
#include <limits>

#include "core/runtime/IcuText.h"

namespace mivora {
namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kMillisecondsPerSecond = 1'000;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3'600;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kMonthsPerYear = 12;
constexpr int kDaysPerWeek = 7;

// The whole milliseconds `Date` can hold, so converting back never overflows.
constexpr std::int64_t kMaxMilliseconds =
    std::numeric_limits<Date::rep>::max() / kNanosecondsPerMillisecond;
constexpr std::int64_t kMinMilliseconds =
    std::numeric_limits<Date::rep>::min() / kNanosecondsPerMillisecond;

// ICU counts in whole milliseconds; the part of an instant below that is carried separately so
// that adding calendar units keeps it.
struct Millis {
  UDate whole;
  std::int64_t remainderNs;
};

Millis toMillis(Date instant) {
  const std::int64_t ns = instant.time_since_epoch().count();
  std::int64_t ms = ns / kNanosecondsPerMillisecond;
  std::int64_t remainder = ns % kNanosecondsPerMillisecond;
  if (remainder < 0) {
    --ms;
    remainder += kNanosecondsPerMillisecond;
  }
  return {static_cast<UDate>(ms), remainder};
}

std::optional<Date> fromMillis(UDate ms, std::int64_t remainderNs = 0) {
  if (!std::isfinite(ms) || ms < static_cast<UDate>(kMinMilliseconds) ||
      ms > static_cast<UDate>(kMaxMilliseconds)) {
    return std::nullopt;
  }
  const auto whole = static_cast<std::int64_t>(ms) * kNanosecondsPerMillisecond;
  std::int64_t ns = 0;
  if (__builtin_add_overflow(whole, remainderNs, &ns)) return std::nullopt;
  return Date(Date::duration(ns));
}

std::optional<DateInterval> between(std::optional<Date> first, std::optional<Date> next) {
  if (!first || !next) return std::nullopt;
  return DateInterval{*first, *next};
}

bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

UCalendarDateFields fieldOf(Calendar::Unit unit) {
  switch (unit) {
    case Calendar::Unit::hour: return UCAL_HOUR_OF_DAY;
    case Calendar::Unit::day: return UCAL_DATE;
    case Calendar::Unit::week: return UCAL_WEEK_OF_YEAR;
    case Calendar::Unit::month: return UCAL_MONTH;
    case Calendar::Unit::year: return UCAL_YEAR;
  }
  return UCAL_DATE;
}

std::optional<Date> shiftedBySeconds(Date instant, std::int64_t seconds) {
  constexpr std::int64_t kNanosecondsPerSecond =
      kNanosecondsPerMillisecond * kMillisecondsPerSecond;
  std::int64_t ns = 0;
  std::int64_t shifted = 0;
  if (__builtin_mul_overflow(seconds, kNanosecondsPerSecond, &ns) ||
      __builtin_add_overflow(instant.time_since_epoch().count(), ns, &shifted)) {
    return std::nullopt;
  }
  return Date(Date::duration(shifted));
}

}  // namespace

std::shared_ptr<IcuCalendar> IcuCalendar::make(std::optional<std::string> timeZoneId,
                                               std::optional<std::string> localeId) {
  std::unique_ptr<icu::TimeZone> zone(
      timeZoneId ? icu::TimeZone::createTimeZone(text::toUnicode(*timeZoneId))
                 : icu::TimeZone::createDefault());
  // A host whose zone ICU cannot tell gets the unknown zone, which keeps UTC; only a zone asked
  // for by name must be known.
  if (!zone || (timeZoneId && *zone == icu::TimeZone::getUnknown())) return nullptr;
  const icu::Locale locale = localeId ? icu::Locale(localeId->c_str()) : icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), locale, status);
  if (U_FAILURE(status)) return nullptr;
  // The wall-time options take effect only on a lenient calendar; impossible dates are
  // rejected by `date` itself.
  calendar->setLenient(true);
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return std::shared_ptr<IcuCalendar>(new IcuCalendar(std::move(calendar)));
}

IcuCalendar::IcuCalendar(std::unique_ptr<icu::Calendar> calendar)
    : calendar_(std::move(calendar)) {}

IcuCalendar::~IcuCalendar() = default;

std::string IcuCalendar::timeZoneId() const {
  std::lock_guard lock(mutex_);
  icu::UnicodeString id;
  calendar_->getTimeZone().getID(id);
  return text::toUtf8(id);
}

int IcuCalendar::firstWeekday() const {
  std::lock_guard lock(mutex_);
  UErrorCode status = U_ZERO_ERROR;
  return calendar_->getFirstDayOfWeek(status);
}

std::optional<Date> IcuCalendar::startOfDay(Date instant) const {
  std::lock_guard lock(mutex_);
  if (!load(instant)) return std::nullopt;
  const DayFields fields = loadedDayFields();
  return wallTime(fields.year, fields.month, fields.day);
}

std::optional<Date> IcuCalendar::adding(Unit unit, std::int64_t amount, Date instant) const {
  // Hours are elapsed time, so they need no calendar.
  if (unit == Unit::hour) {
    std::int64_t seconds = 0;
    if (__builtin_mul_overflow(amount, kSecondsPerHour, &seconds)) return std::nullopt;
    return shiftedBySeconds(instant, seconds);
  }
  if (!fitsInt32(amount)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!load(instant)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar_->add(fieldOf(unit), static_cast<int32_t>(amount), status);
  const UDate moved = calendar_->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromMillis(moved, toMillis(instant).remainderNs);
}

std::optional<DateInterval> IcuCalendar::period(Unit unit, Date instant) const {
  std::lock_guard lock(mutex_);
  if (!load(instant)) return std::nullopt;
  const DayFields fields = loadedDayFields();
  const auto [year, month, day, weekday] = fields;
  switch (unit) {
    case Unit::hour: return hourPeriod(instant);
    case Unit::day: return between(wallTime(year, month, day), wallTime(year, month, day + 1));
    case Unit::week: {
      UErrorCode status = U_ZERO_ERROR;
      const int firstWeekday = calendar_->getFirstDayOfWeek(status);
      const int weekStart = day - (weekday - firstWeekday + kDaysPerWeek) % kDaysPerWeek;
      return between(wallTime(year, month, weekStart),
                     wallTime(year, month, weekStart + kDaysPerWeek));
    }
    case Unit::month: return between(wallTime(year, month, 1), wallTime(year, month + 1, 1));
    case Unit::year: return between(wallTime(year, 1, 1), wallTime(year + 1, 1, 1));
  }
  return std::nullopt;
}

std::optional<Date> IcuCalendar::settingTime(Date day, int hour, int minute) const {
  if (hour < 0 || hour >= kHoursPerDay || minute < 0 || minute >= kMinutesPerHour) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (!load(day)) return std::nullopt;
  const DayFields fields = loadedDayFields();
  return wallTime(fields.year, fields.month, fields.day, hour, minute);
}

std::optional<Date> IcuCalendar::date(std::int64_t year, std::int64_t month,
                                      std::int64_t day) const {
  if (!fitsInt32(year) || month < 1 || month > kMonthsPerYear || day < 1) return std::nullopt;
  std::lock_guard lock(mutex_);
  calendar_->clear();
  calendar_->set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(year));
  calendar_->set(UCAL_MONTH, static_cast<int32_t>(month - 1));
  calendar_->set(UCAL_DATE, 1);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t daysInMonth = calendar_->getActualMaximum(UCAL_DATE, status);
  if (U_FAILURE(status) || day > daysInMonth) return std::nullopt;
  return wallTime(year, month, day);
}

Calendar::DayFields IcuCalendar::dayFields(Date instant) const {
  std::lock_guard lock(mutex_);
  load(instant);
  return loadedDayFields();
}

bool IcuCalendar::load(Date instant) const {
  UErrorCode status = U_ZERO_ERROR;
  calendar_->setTime(toMillis(instant).whole, status);
  return U_SUCCESS(status);
}

Calendar::DayFields IcuCalendar::loadedDayFields() const {
  UErrorCode status = U_ZERO_ERROR;
  return {
      .year = calendar_->get(UCAL_EXTENDED_YEAR, status),
      .month = calendar_->get(UCAL_MONTH, status) + 1,
      .day = calendar_->get(UCAL_DATE, status),
      .weekday = calendar_->get(UCAL_DAY_OF_WEEK, status),
  };
}

// The lenient calendar carries days and months beyond their range into the next month or
// year, so callers may pass day 0, day 32 or month 13.
std::optional<Date> IcuCalendar::wallTime(std::int64_t year, std::int64_t month, std::int64_t day,
                                          int hour, int minute) const {
  if (!fitsInt32(year) || !fitsInt32(month - 1) || !fitsInt32(day)) return std::nullopt;
  calendar_->clear();
  calendar_->set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(year));
  calendar_->set(UCAL_MONTH, static_cast<int32_t>(month - 1));
  calendar_->set(UCAL_DATE, static_cast<int32_t>(day));
  calendar_->set(UCAL_HOUR_OF_DAY, hour);
  calendar_->set(UCAL_MINUTE, minute);
  UErrorCode status = U_ZERO_ERROR;
  const UDate ms = calendar_->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromMillis(ms);
}

// The clock hour is found in elapsed time, so the repeated hour of a clock change is two hours.
std::optional<DateInterval> IcuCalendar::hourPeriod(Date instant) const {
  UErrorCode status = U_ZERO_ERROR;
  const std::int64_t secondsIntoHour =
      calendar_->get(UCAL_MINUTE, status) * kSecondsPerMinute + calendar_->get(UCAL_SECOND, status);
  const std::int64_t msIntoHour =
      secondsIntoHour * kMillisecondsPerSecond + calendar_->get(UCAL_MILLISECOND, status);
  if (U_FAILURE(status)) return std::nullopt;
  const UDate start = toMillis(instant).whole - static_cast<UDate>(msIntoHour);
  return between(fromMillis(start),
                 fromMillis(start + static_cast<UDate>(kSecondsPerHour * kMillisecondsPerSecond)));
}

}  // namespace mivora
