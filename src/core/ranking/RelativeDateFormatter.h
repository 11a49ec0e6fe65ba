#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/runtime/Date.h"

U_NAMESPACE_BEGIN
class Calendar;
class RelativeDateTimeFormatter;
U_NAMESPACE_END

namespace mivora {

// Words for how far a date lies from another ("3 hours ago", "yesterday", "last week", "in 2
// days", "now"), in the named style with full or short ("3 hr. ago") unit names. The unit is the largest calendar
// unit in which the two dates differ: years, months, weeks, days, hours, minutes, seconds.
// ICU objects are not shared between threads, so each call holds `mutex_`.
class RelativeDateFormatter {
 public:
  enum class Units { full, abbreviated };

  // In the ICU locale (such as "en_US") and the IANA time zone; either left out means the
  // user's own. Nothing when ICU knows neither the locale's data nor the zone.
  static std::shared_ptr<RelativeDateFormatter> make(
      std::optional<std::string> localeId = std::nullopt,
      std::optional<std::string> timeZoneId = std::nullopt, Units units = Units::full);
  // In the user's locale and zone, English and UTC when ICU cannot load those.
  static std::shared_ptr<RelativeDateFormatter> makeForUser(Units units);
  ~RelativeDateFormatter();

  // The process-wide formatter in the user's locale and zone (English and UTC when ICU cannot
  // load those), created on first use.
  static std::shared_ptr<RelativeDateFormatter> shared();
  // Tests only: replaces the shared formatter (nullptr makes a fresh one on next use).
  static void setShared(std::shared_ptr<RelativeDateFormatter> formatter);

  // Any thread. `date` relative to `relativeTo`.
  std::string localizedString(Date date, Date relativeTo) const;
  // Any thread. The same words, but two dates on different calendar days of the zone lie as
  // many days apart as the calendar counts from one to the other, whatever their hours: 23:00
  // on the 12th is "2 days ago" at 01:00 on the 14th, as "two days ago" means the 12th in a
  // query. Dates on the same day are told in hours and minutes.
  std::string localizedStringByCalendarDays(Date date, Date relativeTo) const;

 private:
  RelativeDateFormatter(std::unique_ptr<icu::RelativeDateTimeFormatter> formatter,
                        std::unique_ptr<icu::Calendar> calendar);

  // Both hold `mutex_`.
  std::string distanceWords(double date, double relativeTo) const;
  double startOfDay(double date) const;

  mutable std::mutex mutex_;
  std::unique_ptr<icu::RelativeDateTimeFormatter> formatter_;  // guarded by mutex_
  std::unique_ptr<icu::Calendar> calendar_;                    // guarded by mutex_
};

}  // namespace mivora
