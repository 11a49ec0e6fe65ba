#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::calendarIn;
using testing_support::instant;

constexpr const char* kNewYork = "America/New_York";
constexpr const char* kBerlin = "Europe/Berlin";
// A Tuesday, two days after New York moved its clocks forward.
constexpr const char* kTuesdayNoon = "2024-03-12T12:00:00-04:00";

// The UTC reading of an instant, so that a failing comparison says which instants differ.
std::string utc(Date date) {
  using namespace std::chrono;
  const auto day = floor<days>(date);
  const year_month_day ymd{day};
  const hh_mm_ss time{date - day};
  char text[64];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%09ldZ", static_cast<int>(ymd.year()),
      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
      static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
      static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return text;
}

struct Want {
  const char* start;
  const char* end;
  std::set<std::string> tokens;
  std::optional<int> hour = std::nullopt;
  std::optional<int> minute = std::nullopt;
  // The same expression read as the coming day, where a month date without a year was moved
  // back to last year's.
  const char* comingStart = nullptr;
  const char* comingEnd = nullptr;
};

struct ResolveCase {
  const char* name;
  const char* query;
  std::optional<Want> want;  // nothing: the query holds no time expression
  const char* now = kTuesdayNoon;
  const char* zone = kNewYork;
  const char* locale = "en_US";
  std::function<void(json&)> adjust = nullptr;  // changes to the hand-built lexicon
};

void expectResolution(const TemporalResolver& resolver, const ResolveCase& row) {
  const auto match = resolver.resolve(row.query, instant(row.now));
  if (!row.want) {
    EXPECT_FALSE(match) << "resolved to " << utc(match->interval.start) << " … "
                        << utc(match->interval.end);
    return;
  }
  ASSERT_TRUE(match) << "no time expression found";
  EXPECT_EQ(utc(match->interval.start), utc(instant(row.want->start)));
  EXPECT_EQ(utc(match->interval.end), utc(instant(row.want->end)));
  EXPECT_EQ(match->consumedTokens, row.want->tokens);
  EXPECT_EQ(match->clockHour, row.want->hour);
  EXPECT_EQ(match->clockMinute, row.want->minute);
  if (!row.want->comingStart) {
    EXPECT_FALSE(match->comingInterval);
    return;
  }
  ASSERT_TRUE(match->comingInterval);
  EXPECT_EQ(utc(match->comingInterval->start), utc(instant(row.want->comingStart)));
  EXPECT_EQ(utc(match->comingInterval->end), utc(instant(row.want->comingEnd)));
}

// ---- The shipped lexicon -----------------------------------------------------------------

class ShippedTemporal : public testing::TestWithParam<ResolveCase> {};

TEST_P(ShippedTemporal, resolvesTheQueryToItsInterval) {
  const TemporalResolver resolver(testing_support::shippedLexicon(),
                                  calendarIn(GetParam().zone, GetParam().locale));
  expectResolution(resolver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ShippedTemporal,
    testing::Values(
        ResolveCase{
            "hoursAgoIsAWindowAroundTheAnchor", "3 hours ago",
            Want{"2024-03-12T07:30:00-04:00", "2024-03-12T10:30:00-04:00", {"3", "hours", "ago"}}},
        ResolveCase{
            "anHourAgo", "an hour ago",
            Want{"2024-03-12T10:30:00-04:00", "2024-03-12T11:30:00-04:00", {"an", "hour", "ago"}}},
        ResolveCase{"minutesAgo", "10 minutes ago",
                    Want{"2024-03-12T11:45:00-04:00",
                         "2024-03-12T11:55:00-04:00",
                         {"10", "minutes", "ago"}}},
        ResolveCase{
            "zeroMinutesAgoEndsAtNow", "0 minutes ago",
            Want{
                "2024-03-12T11:59:30-04:00", "2024-03-12T12:00:00-04:00", {"0", "minutes", "ago"}}},
        ResolveCase{
            "daysAgoIsTheWholeCalendarDayEvenWhenItHas23Hours", "2 days ago",
            Want{"2024-03-10T00:00:00-05:00", "2024-03-10T23:59:59-04:00", {"2", "days", "ago"}}},
        ResolveCase{"daysAgoCountsCalendarDaysInTheHourAfterAClockChange", "2 days ago",
                    Want{"2024-03-09T00:00:00-05:00",
                         "2024-03-09T23:59:59-05:00",
                         {"2", "days", "ago"}},
                    "2024-03-11T00:30:00-04:00"},
        ResolveCase{
            "weeksAgoIsTheCalendarWeek", "2 weeks ago",
            Want{"2024-02-25T00:00:00-05:00", "2024-03-02T23:59:59-05:00", {"2", "weeks", "ago"}}},
        ResolveCase{
            "aYearAgoIsTheMonthThreeHundredSixtyFiveDaysBack", "1 year ago",
            Want{"2023-03-01T00:00:00-05:00", "2023-03-31T23:59:59-04:00", {"1", "year", "ago"}}},
        ResolveCase{"aCoupleOfUnitsCountsTwo", "a couple days ago",
                    Want{"2024-03-10T00:00:00-05:00",
                         "2024-03-10T23:59:59-04:00",
                         {"couple", "days", "ago"}}},
        ResolveCase{
            "durationWinsOverAClockTime", "3 hours ago at 5pm",
            Want{"2024-03-12T07:30:00-04:00", "2024-03-12T10:30:00-04:00", {"3", "hours", "ago"}}},
        ResolveCase{"leadCountUnitReachesBackToNow", "last 3 days",
                    Want{"2024-03-09T11:00:00-05:00", kTuesdayNoon, {"last", "3", "days"}}},
        ResolveCase{"theBeforeTheLeadIsTakenButNotIn", "files in the last 3 days",
                    Want{"2024-03-09T11:00:00-05:00", kTuesdayNoon, {"the", "last", "3", "days"}}},
        ResolveCase{"leadWithoutCountTakesOneShortUnit", "last hour",
                    Want{"2024-03-12T11:00:00-04:00", kTuesdayNoon, {"last", "hour"}}},
        ResolveCase{"countAndUnitAloneAreNoDuration", "3 days", std::nullopt},
        ResolveCase{"theIsNoLead", "the 3 days", std::nullopt},
        ResolveCase{"leadFivePositionsBeforeTheUnitIsNotSeen", "last the the the 3 days",
                    std::nullopt},
        ResolveCase{"countTimesUnitBeyondSixtyFourBitsIsNoExpression", "9999999999999 years ago",
                    std::nullopt},
        ResolveCase{"leadSpanBeyondSixtyFourBitsIsNoExpression", "last 9999999999999 years",
                    std::nullopt},
        ResolveCase{"anInstantBeforeTheEarliestDateIsNoExpression", "1000 years ago",
                    std::nullopt}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    Periods, ShippedTemporal,
    testing::Values(
        ResolveCase{"lastWeekReachesTwoWeeksBackToNow", "last week",
                    Want{"2024-02-27T00:00:00-05:00", kTuesdayNoon, {"last", "week"}}},
        ResolveCase{
            "lastMonthIsThePreviousCalendarMonth", "last month",
            Want{"2024-02-01T00:00:00-05:00", "2024-02-29T23:59:59-05:00", {"last", "month"}}},
        ResolveCase{"thisYearRunsToNow", "this year",
                    Want{"2024-01-01T00:00:00-05:00", kTuesdayNoon, {"this", "year"}}},
        ResolveCase{
            "nextWeekIsTheWholeComingWeek", "next week",
            Want{"2024-03-17T00:00:00-04:00", "2024-03-23T23:59:59-04:00", {"next", "week"}}},
        ResolveCase{"pastMonthIsOneCalendarMonthBack", "past month",
                    Want{"2024-02-12T12:00:00-05:00", kTuesdayNoon, {"past", "month"}}},
        ResolveCase{"thisWeekStartsOnSundayInTheUnitedStates", "this week",
                    Want{"2024-03-10T00:00:00-05:00", kTuesdayNoon, {"this", "week"}}},
        ResolveCase{
            "thisWeekStartsOnMondayInGermany", "this week",
            Want{"2024-03-11T00:00:00+01:00", "2024-03-12T12:00:00+01:00", {"this", "week"}},
            "2024-03-12T12:00:00+01:00", kBerlin, "de_DE"},
        ResolveCase{"aPeriodWordAloneIsNothing", "week", std::nullopt},
        ResolveCase{"fourDigitYear", "2023",
                    Want{"2023-01-01T00:00:00-05:00", "2023-12-31T23:59:59-05:00", {"2023"}}},
        ResolveCase{"yearBefore1900", "1899", std::nullopt},
        ResolveCase{"yearAfter2100", "2101", std::nullopt},
        ResolveCase{"fiveDigitYear", "02023", std::nullopt},
        ResolveCase{
            "monthAndYear", "march 2024",
            Want{"2024-03-01T00:00:00-05:00", "2024-03-31T23:59:59-04:00", {"march", "2024"}}},
        ResolveCase{
            "yearAndMonth", "2024 march",
            Want{"2024-03-01T00:00:00-05:00", "2024-03-31T23:59:59-04:00", {"march", "2024"}}},
        ResolveCase{
            "monthOfYear", "march of 2024",
            Want{"2024-03-01T00:00:00-05:00", "2024-03-31T23:59:59-04:00", {"march", "2024"}}}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    Days, ShippedTemporal,
    testing::Values(
        ResolveCase{"yesterday", "yesterday",
                    Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"yesterday"}}},
        ResolveCase{"dayWordCoversAll25HoursOfTheClockChangeBack", "yesterday",
                    Want{"2024-11-03T00:00:00-04:00", "2024-11-03T23:59:59-05:00", {"yesterday"}},
                    "2024-11-04T12:00:00-05:00"},
        ResolveCase{"upperCaseIsLowerCased", "YESTERDAY",
                    Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"yesterday"}}},
        ResolveCase{"threeWordRelativeDay", "day before yesterday",
                    Want{"2024-03-10T00:00:00-05:00",
                         "2024-03-10T23:59:59-04:00",
                         {"day", "before", "yesterday"}}},
        ResolveCase{"misspeltDayWordSnapsButKeepsItsToken", "yesterdy",
                    Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"yesterdy"}}},
        ResolveCase{
            "dayWordSplitInTwoIsJoined", "yester day",
            Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"yester", "day"}}},
        ResolveCase{"fiveLetterTypoIsNotCorrected", "frday", std::nullopt},
        ResolveCase{"weekdayEarlierInTheWeekIsItsLatestOccurrence", "monday",
                    Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"monday"}}},
        ResolveCase{
            "lastWeekdayIsStillTheLatestWhenNotToday", "last monday",
            Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"last", "monday"}}},
        ResolveCase{"todaysWeekdayIsToday", "tuesday",
                    Want{"2024-03-12T00:00:00-04:00", "2024-03-12T23:59:59-04:00", {"tuesday"}}},
        ResolveCase{
            "lastTodaysWeekdayIsAWeekAgo", "last tuesday",
            Want{"2024-03-05T00:00:00-05:00", "2024-03-05T23:59:59-05:00", {"last", "tuesday"}}},
        ResolveCase{
            "nextTodaysWeekdayIsInSevenDays", "next tuesday",
            Want{"2024-03-19T00:00:00-04:00", "2024-03-19T23:59:59-04:00", {"next", "tuesday"}}},
        ResolveCase{
            "nextWeekdayIsTheComingOne", "next monday",
            Want{"2024-03-18T00:00:00-04:00", "2024-03-18T23:59:59-04:00", {"next", "monday"}}},
        ResolveCase{
            "monthDayWithYear", "march 3 2024",
            Want{"2024-03-03T00:00:00-05:00", "2024-03-03T23:59:59-05:00", {"march", "3", "2024"}}},
        ResolveCase{
            "dayMonthWithYear", "3 march 2024",
            Want{"2024-03-03T00:00:00-05:00", "2024-03-03T23:59:59-05:00", {"3", "march", "2024"}}},
        ResolveCase{"monthDayOrdinalPastIsThisYearsAndNextYearsComing", "march 3rd",
                    Want{.start = "2024-03-03T00:00:00-05:00",
                         .end = "2024-03-03T23:59:59-05:00",
                         .tokens = {"march", "3rd"},
                         .comingStart = "2025-03-03T00:00:00-05:00",
                         .comingEnd = "2025-03-03T23:59:59-05:00"}},
        ResolveCase{"todaysMonthDateIsTodayInBothReadings", "12 march",
                    Want{"2024-03-12T00:00:00-04:00", "2024-03-12T23:59:59-04:00", {"12", "march"}}},
        ResolveCase{"monthDayStillAheadIsLastYearsAndTheComingOneToo", "march 20",
                    Want{.start = "2023-03-20T00:00:00-04:00",
                         .end = "2023-03-20T23:59:59-04:00",
                         .tokens = {"march", "20"},
                         .comingStart = "2024-03-20T00:00:00-04:00",
                         .comingEnd = "2024-03-20T23:59:59-04:00"}},
        ResolveCase{"monthDateDecidesOverTheWeekdayBesideIt", "what is on wednesday 16 december",
                    Want{.start = "2025-12-16T00:00:00-05:00",
                         .end = "2025-12-16T23:59:59-05:00",
                         .tokens = {"wednesday", "16", "december"},
                         .comingStart = "2026-12-16T00:00:00-05:00",
                         .comingEnd = "2026-12-16T23:59:59-05:00"},
                    "2026-12-15T12:00:00-05:00"},
        ResolveCase{"weekdayOfAPastMonthDateNamesThatDay", "friday march 1",
                    Want{.start = "2024-03-01T00:00:00-05:00",
                         .end = "2024-03-01T23:59:59-05:00",
                         .tokens = {"friday", "march", "1"},
                         .comingStart = "2025-03-01T00:00:00-05:00",
                         .comingEnd = "2025-03-01T23:59:59-05:00"}},
        ResolveCase{"bareWeekdayTheDayAfterTodayIsLastWeeks", "events on wednesday",
                    Want{"2026-12-09T00:00:00-05:00", "2026-12-09T23:59:59-05:00", {"wednesday"}},
                    "2026-12-15T12:00:00-05:00"},
        ResolveCase{
            "ordinalOfMonthIsNeverMovedBack", "20th of march",
            Want{
                "2024-03-20T00:00:00-04:00", "2024-03-20T23:59:59-04:00", {"20th", "of", "march"}}},
        ResolveCase{"leapDayComesNextAsTheLastOfFebruary", "feb 29",
                    Want{.start = "2024-02-29T00:00:00-05:00",
                         .end = "2024-02-29T23:59:59-05:00",
                         .tokens = {"feb", "29"},
                         .comingStart = "2025-02-28T00:00:00-05:00",
                         .comingEnd = "2025-02-28T23:59:59-05:00"}},
        ResolveCase{"february30IsNoDate", "february 30", std::nullopt},
        ResolveCase{
            "leapDayOfACommonYearIsNoDateButItsMonthIsAPeriod", "february 29 2023",
            Want{"2023-02-01T00:00:00-05:00", "2023-02-28T23:59:59-05:00", {"february", "2023"}}},
        ResolveCase{"dayZeroIsNoDate", "march 0", std::nullopt},
        ResolveCase{"day32IsNoDate", "march 32", std::nullopt}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    ClockTimes, ShippedTemporal,
    testing::Values(
        ResolveCase{"dayAndClock", "yesterday at 3pm",
                    Want{"2024-03-11T14:30:00-04:00",
                         "2024-03-11T15:30:00-04:00",
                         {"yesterday", "at", "3pm"},
                         15,
                         0}},
        ResolveCase{
            "clockAheadOfNowIsYesterdays", "at 9",
            Want{"2024-03-11T08:30:00-04:00", "2024-03-11T09:30:00-04:00", {"at", "9"}, 9, 0},
            "2024-03-12T08:00:00-04:00"},
        ResolveCase{
            "clockExactlyNowIsToday", "at 9",
            Want{"2024-03-12T08:30:00-04:00", "2024-03-12T09:30:00-04:00", {"at", "9"}, 9, 0},
            "2024-03-12T09:00:00-04:00"},
        ResolveCase{"clockWithADayIsNeverMovedBack", "tomorrow at 9",
                    Want{"2024-03-13T08:30:00-04:00",
                         "2024-03-13T09:30:00-04:00",
                         {"tomorrow", "at", "9"},
                         9,
                         0}},
        ResolveCase{"twelveAmIsMidnight", "12am",
                    Want{"2024-03-11T23:30:00-04:00", "2024-03-12T00:30:00-04:00", {"12am"}, 0, 0}},
        ResolveCase{
            "twelvePmIsNoon", "12pm",
            Want{"2024-03-12T11:30:00-04:00", "2024-03-12T12:30:00-04:00", {"12pm"}, 12, 0}},
        ResolveCase{
            "meridiemAsTheNextToken", "7 pm",
            Want{"2024-03-11T18:30:00-04:00", "2024-03-11T19:30:00-04:00", {"7", "pm"}, 19, 0}},
        ResolveCase{
            "pmAfterAnAfternoonHourChangesNothing", "13pm",
            Want{"2024-03-11T12:30:00-04:00", "2024-03-11T13:30:00-04:00", {"13pm"}, 13, 0}},
        ResolveCase{
            "hoursAndMinutes", "10:30",
            Want{"2024-03-12T10:00:00-04:00", "2024-03-12T11:00:00-04:00", {"10:30"}, 10, 30}},
        ResolveCase{
            "minuteIsNotRangeTestedAndTheInstantFallsBackToNow", "10:75",
            Want{"2024-03-12T11:30:00-04:00", "2024-03-12T12:30:00-04:00", {"10:75"}, 10, 75}},
        ResolveCase{"bareNumberIsNoClock", "9", std::nullopt},
        ResolveCase{"hour24IsNoClock", "24:00", std::nullopt},
        ResolveCase{"oneDigitMinuteIsNoClock", "7:5", std::nullopt},
        ResolveCase{"clockWinsOverDaypartWhichIsStillConsumed", "at 7pm this evening",
                    Want{"2024-03-11T18:30:00-04:00",
                         "2024-03-11T19:30:00-04:00",
                         {"at", "7pm", "this", "evening"},
                         19,
                         0}},
        ResolveCase{
            "skippedWallTimeMovesToTheNextExistingTime", "at 2:30",
            Want{"2024-03-31T01:30:00+01:00", "2024-03-31T03:30:00+02:00", {"at", "2:30"}, 2, 30},
            "2024-03-31T12:00:00+02:00", kBerlin, "de_DE"},
        ResolveCase{
            "repeatedWallTimeTakesItsFirstOccurrence", "at 2:30",
            Want{"2024-10-27T02:00:00+02:00", "2024-10-27T02:00:00+01:00", {"at", "2:30"}, 2, 30},
            "2024-10-27T12:00:00+01:00", kBerlin, "de_DE"}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    DaypartsAndRecency, ShippedTemporal,
    testing::Values(
        ResolveCase{
            "thisMorning", "this morning",
            Want{"2024-03-12T05:00:00-04:00", "2024-03-12T12:00:00-04:00", {"this", "morning"}}},
        ResolveCase{"weekdayAndDaypart", "tuesday afternoon",
                    Want{"2024-03-12T12:00:00-04:00",
                         "2024-03-12T17:00:00-04:00",
                         {"tuesday", "afternoon"}}},
        ResolveCase{"dayAndDaypart", "yesterday evening",
                    Want{"2024-03-11T17:00:00-04:00",
                         "2024-03-11T21:00:00-04:00",
                         {"yesterday", "evening"}}},
        ResolveCase{"daypartNotYetBegunIsYesterdays", "evening",
                    Want{"2024-03-11T17:00:00-04:00", "2024-03-11T21:00:00-04:00", {"evening"}},
                    "2024-03-12T10:00:00-04:00"},
        ResolveCase{"daypartBegunIsTodaysAndMayEndAfterNow", "evening",
                    Want{"2024-03-12T17:00:00-04:00", "2024-03-12T21:00:00-04:00", {"evening"}},
                    "2024-03-12T18:00:00-04:00"},
        ResolveCase{
            "thisDaypartIsNeverMovedBack", "this evening",
            Want{"2024-03-12T17:00:00-04:00", "2024-03-12T21:00:00-04:00", {"this", "evening"}},
            "2024-03-12T10:00:00-04:00"},
        ResolveCase{
            "lastNightIsTheNightBefore", "last night",
            Want{"2024-03-11T21:00:00-04:00", "2024-03-12T06:00:00-04:00", {"last", "night"}}},
        ResolveCase{"tonightReachesIntoTomorrow", "tonight",
                    Want{"2024-03-12T17:00:00-04:00", "2024-03-13T06:00:00-04:00", {"tonight"}}},
        ResolveCase{"recently", "recently",
                    Want{"2024-03-05T11:00:00-05:00", kTuesdayNoon, {"recently"}}},
        ResolveCase{"earlierTodayIsTheDaySoFar", "earlier today",
                    Want{"2024-03-12T00:00:00-04:00", kTuesdayNoon, {"earlier", "today"}}},
        ResolveCase{"nothingTemporal", "quarterly report pdf", std::nullopt},
        // Two right words joined are no mistyped "tonight".
        ResolveCase{"toLightIsNoTypoOfTonight", "switch to light mode", std::nullopt},
        ResolveCase{"emptyQuery", "", std::nullopt},
        ResolveCase{"separatorsOnly", " ,;! ", std::nullopt}),
    rowName);

// ---- A hand-built lexicon for the rules that depend on the table's content ----------------

json handBuiltDocument() {
  std::ifstream file(fs::path(MIVORA_TEST_FIXTURES) / "understanding/temporal-hand-built.json");
  return json::parse(file);
}

TemporalLexicon handBuiltLexicon(const std::function<void(json&)>& adjust) {
  json document = handBuiltDocument();
  if (adjust) adjust(document);
  return TemporalLexicon::fromJson(document.dump()).value_or(TemporalLexicon::empty());
}

class HandBuiltTemporal : public testing::TestWithParam<ResolveCase> {};

TEST_P(HandBuiltTemporal, resolvesTheQueryToItsInterval) {
  const TemporalResolver resolver(handBuiltLexicon(GetParam().adjust),
                                  calendarIn(GetParam().zone, GetParam().locale));
  expectResolution(resolver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Lexicon, HandBuiltTemporal,
    testing::Values(
        ResolveCase{"firstListedDaypartWinsWhereverItStands", "evening or night",
                    Want{"2024-03-12T21:00:00-04:00", "2024-03-13T06:00:00-04:00", {"night"}}},
        ResolveCase{
            "lastModifiesTheDaypartWhenTheLexiconSaysSo", "last night",
            Want{"2024-03-11T21:00:00-04:00", "2024-03-12T06:00:00-04:00", {"last", "night"}}},
        ResolveCase{"otherwiseTheDaypartsOwnOffsetApplies", "last night",
                    Want{"2024-03-12T21:00:00-04:00", "2024-03-13T06:00:00-04:00", {"night"}},
                    kTuesdayNoon, kNewYork, "en_US",
                    [](json& d) { d["lastModifiesDayparts"] = false; }},
        ResolveCase{"negativeImpliedOffsetStaysAsWritten", "evening",
                    Want{"2024-03-11T17:00:00-04:00", "2024-03-11T21:00:00-04:00", {"evening"}},
                    "2024-03-12T18:00:00-04:00", kNewYork, "en_US",
                    [](json& d) { d["dayparts"][1]["impliesDayOffset"] = -1; }},
        ResolveCase{
            "daypartEndingBeforeItStartsHasNoLength", "backwards hours",
            Want{"2024-03-11T15:00:00-04:00", "2024-03-11T15:00:00-04:00", {"backwards", "hours"}}},
        ResolveCase{
            "longerDaypartAliasIsPreferred", "early morning",
            Want{"2024-03-12T05:00:00-04:00", "2024-03-12T12:00:00-04:00", {"early", "morning"}}},
        ResolveCase{
            "twoWordRelativeDayBeatsOneWordAtTheSamePosition", "tomorrow week",
            Want{"2024-03-20T00:00:00-04:00", "2024-03-20T23:59:59-04:00", {"tomorrow", "week"}}},
        ResolveCase{"recencyAloneReachesBackItsMinutes", "recently",
                    Want{"2024-03-12T11:00:00-04:00", kTuesdayNoon, {"recently"}}},
        ResolveCase{"firstListedRecencyWins", "a bit ago recently",
                    Want{"2024-03-12T11:00:00-04:00", kTuesdayNoon, {"recently"}}},
        ResolveCase{"todayWithRecencyIsTheDaySoFar", "today recently",
                    Want{"2024-03-12T00:00:00-04:00", kTuesdayNoon, {"today", "recently"}}},
        ResolveCase{"anotherDayWithRecencyIsTheWholeDay", "yesterday recently",
                    Want{"2024-03-11T00:00:00-04:00",
                         "2024-03-11T23:59:59-04:00",
                         {"yesterday", "recently"}}},
        // Short enough not to be a typo target, which a misspelling may still snap to.
        ResolveCase{"capitalisedLexiconEntryNeverMatches", "mon", std::nullopt, kTuesdayNoon,
                    kNewYork, "en_US",
                    [](json& d) {
                      d["weekdays"] = {{"Mon", 2}};
                    }},
        ResolveCase{"nineLetterTypoMayBeTwoEditsAway", "yessterdy",
                    Want{"2024-03-11T00:00:00-04:00", "2024-03-11T23:59:59-04:00", {"yessterdy"}}},
        ResolveCase{"shorterTypoMayBeOnlyOneEditAway", "yeserdy", std::nullopt},
        ResolveCase{"tokenWithADigitIsNeverCorrected", "yesterd4y", std::nullopt},
        ResolveCase{"oneEditTypoOfAWeekday", "tusday",
                    Want{"2024-03-12T00:00:00-04:00", "2024-03-12T23:59:59-04:00", {"tusday"}}}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    EmptyLexicon, HandBuiltTemporal,
    testing::Values(
        ResolveCase{
            "clockTimeNeedsNoWordsAndGetsAThirtyMinuteWindow", "at 9",
            Want{"2024-03-12T08:30:00-04:00", "2024-03-12T09:30:00-04:00", {"at", "9"}, 9, 0},
            kTuesdayNoon, kNewYork, "en_US", [](json& d) { d.erase("clockWindowMinutes"); }},
        ResolveCase{"pastPeriodNeedsNoWords", "past week",
                    Want{"2024-03-05T12:00:00-05:00", kTuesdayNoon, {"past", "week"}}, kTuesdayNoon,
                    kNewYork, "en_US", [](json& d) { d.erase("clockWindowMinutes"); }},
        ResolveCase{"yearNeedsNoWords", "2023",
                    Want{"2023-01-01T00:00:00-05:00", "2023-12-31T23:59:59-05:00", {"2023"}},
                    kTuesdayNoon, kNewYork, "en_US",
                    [](json& d) { d.erase("clockWindowMinutes"); }},
        ResolveCase{"dayWordsAreGone", "yesterday", std::nullopt, kTuesdayNoon, kNewYork, "en_US",
                    [](json& d) { d.erase("clockWindowMinutes"); }}),
    rowName);

// Negative lengths, counts, spans and windows count as 0: an interval never ends before it
// starts.
INSTANTIATE_TEST_SUITE_P(
    NegativeValues, HandBuiltTemporal,
    testing::Values(
        ResolveCase{"negativeUnitLengthInAnOffset", "3 blips ago",
                    Want{kTuesdayNoon, kTuesdayNoon, {"3", "blips", "ago"}}, kTuesdayNoon, kNewYork,
                    "en_US", [](json& d) { d["units"]["blips"] = -60; }},
        ResolveCase{"negativeUnitLengthInADuration", "last blips",
                    Want{kTuesdayNoon, kTuesdayNoon, {"last", "blips"}}, kTuesdayNoon, kNewYork,
                    "en_US", [](json& d) { d["units"]["blips"] = -60; }},
        ResolveCase{"negativeNumberWord", "minus hours ago",
                    Want{"2024-03-12T11:30:00-04:00", kTuesdayNoon, {"minus", "hours", "ago"}},
                    kTuesdayNoon, kNewYork, "en_US",
                    [](json& d) { d["numberWords"]["minus"] = -3; }},
        ResolveCase{"negativeRecencySpan", "recently",
                    Want{kTuesdayNoon, kTuesdayNoon, {"recently"}}, kTuesdayNoon, kNewYork, "en_US",
                    [](json& d) { d["recency"][0]["minutes"] = -5; }},
        ResolveCase{
            "negativeClockWindow", "at 9",
            Want{"2024-03-12T09:00:00-04:00", "2024-03-12T09:00:00-04:00", {"at", "9"}, 9, 0},
            kTuesdayNoon, kNewYork, "en_US", [](json& d) { d["clockWindowMinutes"] = -10; }}),
    rowName);

TEST(TemporalResolver, spansBeyondTheRangeOfInstantsStopAtItsEnds) {
  const Date now = instant(kTuesdayNoon);
  const TemporalResolver resolver(
      handBuiltLexicon([](json& d) {
        d["clockWindowMinutes"] = std::numeric_limits<std::int64_t>::max();
        d["recency"][0]["minutes"] = std::numeric_limits<std::int64_t>::max();
      }),
      calendarIn(kNewYork));

  EXPECT_EQ(resolver.resolve("at 9", now)->interval, (DateInterval{Date::min(), Date::max()}));
  EXPECT_EQ(resolver.resolve("recently", now)->interval, (DateInterval{Date::min(), now}));
}

// ---- Tokens and typo normalising ---------------------------------------------------------

TEST(TemporalResolver, tokensKeepLettersNumbersAndInnerColonsAndHyphens) {
  using Tokens = std::vector<std::string>;
  EXPECT_EQ(TemporalResolver::tokens("10:30pm,"), Tokens{"10:30pm"});
  EXPECT_EQ(TemporalResolver::tokens("e-mail"), Tokens{"e-mail"});
  EXPECT_EQ(TemporalResolver::tokens("--3"), Tokens{"3"});
  EXPECT_EQ(TemporalResolver::tokens("don't"), (Tokens{"don", "t"}));
  EXPECT_EQ(TemporalResolver::tokens("Café\u0301 ÉTÉ"), (Tokens{"café\u0301", "été"}))
      << "a combining accent stays with its letter";
  EXPECT_EQ(TemporalResolver::tokens(" ,;- "), Tokens{});
}

// Plain ASCII text takes a faster road; a non-ASCII word after it must not change its tokens.
TEST(TemporalResolver, asciiTextTokenisesAsTheGeneralRulesDo) {
  constexpr std::string_view kAlphabet = "aZ09:-' ,.;/\t";
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += kAlphabet[pick(random)];
    std::vector<std::string> general = TemporalResolver::tokens(text + " \u00e9");
    ASSERT_FALSE(general.empty());
    general.pop_back();
    EXPECT_EQ(TemporalResolver::tokens(text), general) << '"' << text << '"';
  }
}

TEST(TemporalResolver, typoNormalisingKeepsOnePositionPerToken) {
  const TemporalResolver resolver(handBuiltLexicon(nullptr), calendarIn(kNewYork));
  using Words = std::vector<std::string>;
  EXPECT_EQ(resolver.normalizeTypos({"yester", "day", "at", "9"}),
            (Words{"yesterday", "", "at", "9"}));
  EXPECT_EQ(resolver.normalizeTypos({"mondya", "mornin"}), (Words{"monday", "morning"}));
  EXPECT_EQ(resolver.normalizeTypos({"yesterday", "morning"}), (Words{"yesterday", "morning"}))
      << "known words are never joined";

  const TemporalResolver withoutTargets(TemporalLexicon::empty(), calendarIn(kNewYork));
  EXPECT_EQ(withoutTargets.normalizeTypos({"yester", "day"}), (Words{"yester", "day"}));
}

TEST(TemporalResolver, copiesResolveAlikeAndKeepTheirLexicon) {
  const TemporalResolver original(handBuiltLexicon(nullptr), calendarIn(kNewYork));
  const TemporalResolver copy = original;
  const Date now = instant(kTuesdayNoon);
  EXPECT_EQ(copy.resolve("yesterday evening", now), original.resolve("yesterday evening", now));
  EXPECT_EQ(copy.lexicon(), handBuiltLexicon(nullptr));
}

}  // namespace
}  // namespace mivora
