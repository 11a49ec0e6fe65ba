#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

#include "platform/IcuCalendar.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

using testing_support::calendarIn;
using testing_support::instant;
using Unit = Calendar::Unit;

TEST(IcuCalendar, anUnknownZoneGivesNoCalendar) {
  EXPECT_EQ(IcuCalendar::make("Nowhere/Atlantis", "en_US"), nullptr);
  EXPECT_NE(IcuCalendar::make(), nullptr) << "the process's own zone and locale";
}

TEST(IcuCalendar, theFirstWeekdayComesFromTheLocale) {
  EXPECT_EQ(calendarIn("America/New_York", "en_US")->firstWeekday(), 1);
  EXPECT_EQ(calendarIn("Europe/Berlin", "de_DE")->firstWeekday(), 2);
  EXPECT_EQ(calendarIn("Europe/Berlin", "de_DE")->timeZoneId(), "Europe/Berlin");
}

TEST(IcuCalendar, periodsRunFromTheirFirstInstantToTheNextPeriods) {
  const auto calendar = calendarIn("Europe/Berlin", "de_DE");
  const Date sunday = instant("2024-03-31T12:00:00+02:00");

  EXPECT_EQ(
      calendar->period(Unit::day, sunday),
      (DateInterval{instant("2024-03-31T00:00:00+01:00"), instant("2024-04-01T00:00:00+02:00")}))
      << "the day of the clock change has 23 hours";
  EXPECT_EQ(
      calendar->period(Unit::week, sunday),
      (DateInterval{instant("2024-03-25T00:00:00+01:00"), instant("2024-04-01T00:00:00+02:00")}));
  EXPECT_EQ(
      calendar->period(Unit::month, sunday),
      (DateInterval{instant("2024-03-01T00:00:00+01:00"), instant("2024-04-01T00:00:00+02:00")}));
  EXPECT_EQ(
      calendar->period(Unit::year, sunday),
      (DateInterval{instant("2024-01-01T00:00:00+01:00"), instant("2025-01-01T00:00:00+01:00")}));
  EXPECT_EQ(
      calendar->period(Unit::hour, instant("2024-03-31T12:34:56+02:00")),
      (DateInterval{instant("2024-03-31T12:00:00+02:00"), instant("2024-03-31T13:00:00+02:00")}));
}

TEST(IcuCalendar, addingKeepsTheWallTimeAndPinsToTheMonthsEnd) {
  const auto calendar = calendarIn("America/New_York");
  const Date beforeChange = instant("2024-03-09T12:00:00-05:00") + std::chrono::nanoseconds(7);

  EXPECT_EQ(calendar->adding(Unit::day, 1, beforeChange),
            instant("2024-03-10T12:00:00-04:00") + std::chrono::nanoseconds(7))
      << "a calendar day across the clock change is 23 hours; the nanoseconds stay";
  EXPECT_EQ(calendar->adding(Unit::hour, 24, beforeChange),
            instant("2024-03-10T13:00:00-04:00") + std::chrono::nanoseconds(7))
      << "hours are elapsed time";
  EXPECT_EQ(calendar->adding(Unit::month, 1, instant("2024-01-31T09:00:00-05:00")),
            instant("2024-02-29T09:00:00-05:00"));
  EXPECT_EQ(calendar->adding(Unit::day, std::numeric_limits<std::int64_t>::max(), beforeChange),
            std::nullopt);
  EXPECT_EQ(calendar->adding(Unit::year, 1000, beforeChange), std::nullopt)
      << "beyond the instants a Date holds";
}

TEST(IcuCalendar, impossibleDatesAreRejected) {
  const auto calendar = calendarIn("America/New_York");
  EXPECT_EQ(calendar->date(2024, 2, 30), std::nullopt);
  EXPECT_EQ(calendar->date(2023, 2, 29), std::nullopt);
  EXPECT_EQ(calendar->date(2024, 13, 1), std::nullopt);
  EXPECT_EQ(calendar->date(2024, 4, 31), std::nullopt);
  EXPECT_EQ(calendar->date(2024, 2, 29), instant("2024-02-29T00:00:00-05:00"));
  EXPECT_EQ(calendar->settingTime(instant("2024-02-29T10:00:00-05:00"), 9, 60), std::nullopt);
  EXPECT_EQ(calendar->settingTime(instant("2024-02-29T10:00:00-05:00"), 24, 0), std::nullopt);
}

TEST(IcuCalendar, skippedWallTimesMoveForwardAndRepeatedOnesTakeTheFirst) {
  const auto calendar = calendarIn("America/New_York");
  EXPECT_EQ(calendar->settingTime(instant("2024-03-10T12:00:00-04:00"), 2, 30),
            instant("2024-03-10T03:00:00-04:00"));
  EXPECT_EQ(calendar->settingTime(instant("2024-11-03T12:00:00-05:00"), 1, 30),
            instant("2024-11-03T01:30:00-04:00"));

  // São Paulo skipped midnight when it last moved its clocks forward.
  const auto saoPaulo = calendarIn("America/Sao_Paulo", "pt_BR");
  EXPECT_EQ(saoPaulo->startOfDay(instant("2018-11-04T12:00:00-02:00")),
            instant("2018-11-04T01:00:00-02:00"));
}

TEST(IcuCalendar, dayFieldsNumberWeekdaysFromSunday) {
  const auto calendar = calendarIn("Europe/Berlin", "de_DE");
  EXPECT_EQ(calendar->dayFields(instant("2024-03-12T00:30:00+01:00")),
            (Calendar::DayFields{.year = 2024, .month = 3, .day = 12, .weekday = 3}));
  EXPECT_EQ(calendar->dayFields(instant("2024-03-11T23:30:00+00:00")).day, 12)
      << "the day is the zone's, not UTC's";
}

}  // namespace
}  // namespace mivora
