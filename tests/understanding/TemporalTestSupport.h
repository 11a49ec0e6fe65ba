#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/model/MivoraResources.h"
#include "core/runtime/Date.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "platform/IcuCalendar.h"
#include "platform/Paths.h"

namespace mivora::testing_support {

// An instant written as "2024-03-12T12:00:00-04:00" (the offset is required, so instants at a
// clock change are never ambiguous).
inline Date instant(std::string_view iso) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offsetHours = 0,
      offsetMinutes = 0;
  char sign = '+';
  const std::string text(iso);
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &year, &month,
                               &day, &hour, &minute, &second, &sign, &offsetHours, &offsetMinutes);
  if (read != 9) ADD_FAILURE() << "not an instant with an offset: " << iso;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  const auto offset = std::chrono::hours(offsetHours) + std::chrono::minutes(offsetMinutes);
  const auto wall = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                    std::chrono::minutes(minute) + std::chrono::seconds(second);
  return std::chrono::time_point_cast<Date::duration>(sign == '-' ? wall + offset : wall - offset);
}

inline std::shared_ptr<IcuCalendar> calendarIn(const std::string& zone,
                                               const std::string& locale = "en_US") {
  auto calendar = IcuCalendar::make(zone, locale);
  if (!calendar) ADD_FAILURE() << "no calendar for " << zone;
  return calendar;
}

// The bundle the build copies beside the test binary, found without `MivoraResources::bundle()`
// so that no other test's replacement bundle is seen.
inline MivoraResources::Bundle shippedBundle() {
  const auto folders = MivoraResources::candidateFolders(paths::executableFolder());
  return MivoraResources::locate(folders);
}

inline const TemporalLexicon& shippedLexicon() {
  static const TemporalLexicon lexicon = TemporalLexicon::load(shippedBundle());
  return lexicon;
}

}  // namespace mivora::testing_support
