#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/runtime/Date.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace mivora {

// The two pieces of an event's date text in one locale and zone: the day as the abbreviated
// weekday, day number and abbreviated month ("Mon, Mar 3" in English) and the time in the short
// style without a date ("9:00 AM"). ICU's formatters are not shared between threads, so each
// call holds `mutex_`.
class EventDateFormatter {
 public:
  // In the ICU locale and the IANA zone; either left out means the user's own. Nothing when
  // ICU knows neither.
  static std::shared_ptr<EventDateFormatter> make(std::optional<std::string> localeId = std::nullopt,
                                                  std::optional<std::string> timeZoneId = std::nullopt);
  // The user's, made once (English and UTC when ICU cannot load the user's own).
  static std::shared_ptr<EventDateFormatter> forUser();
  ~EventDateFormatter();

  std::string day(Date date) const;
  std::string time(Date date) const;

 private:
  EventDateFormatter(std::unique_ptr<icu::DateFormat> day, std::unique_ptr<icu::DateFormat> time);

  mutable std::mutex mutex_;
  std::unique_ptr<icu::DateFormat> day_;   // guarded by mutex_
  std::unique_ptr<icu::DateFormat> time_;  // guarded by mutex_
};

}  // namespace mivora
