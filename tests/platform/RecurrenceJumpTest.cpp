#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "platform/ScopedEnvironment.h"
#include "platform/linux/ICalendarFile.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

// "2026-03-16T09:00Z"
std::string utc(Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
  return text;
}

Date at(int year, int month, int day, std::chrono::seconds time = 0s) {
  std::tm fields{.tm_mday = day, .tm_mon = month - 1, .tm_year = year - 1900};
  return std::chrono::system_clock::from_time_t(timegm(&fields)) + time;
}

std::string calendar(const std::string& events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

std::string vevent(const std::string& uid, const std::string& summary, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\n" + lines + "END:VEVENT\r\n";
}

const std::string kWeekdays = "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR";

std::vector<std::string> occurrences(const ICalendarFile& file, DateInterval range) {
  std::vector<CalendarEvent> events;
  file.appendOccurrences(range, ICalendarFile::kMaxKeptOccurrences, "Test", events);
  std::vector<std::string> lines;
  for (const auto& event : events) {
    lines.push_back(event.title + " " + utc(event.start) + "/" + utc(event.end));
  }
  return lines;
}

// Floating times and all-day dates are read in Berlin time.
class RecurrenceJumpTest : public ::testing::Test {
 protected:
  RecurrenceJumpTest() { tzset(); }
  ~RecurrenceJumpTest() override {
    zone_.reset();
    tzset();
  }

 private:
  std::optional<platformtest::ScopedEnvironment> zone_{std::in_place, "TZ", "Europe/Berlin"};
};

// Events repeating daily since 2015, most still under their COUNT in 2026: a day of 2026 is
// reached without stepping through the eleven years before it.
TEST_F(RecurrenceJumpTest, manyDailyEventsWithCountFromYearsAgoAnswerADayInAFewStepsEach) {
  constexpr int kEvents = 1000;
  std::string events;
  for (int n = 0; n < kEvents; ++n) {
    char start[32];
    std::snprintf(start, sizeof start, "2015%02d%02dT%02d%02d00Z", 1 + n % 12, 1 + n % 28,
                  8 + n % 10, (n % 4) * 15);
    events += vevent("e" + std::to_string(n), "Routine " + std::to_string(n),
                     std::string("DTSTART:") + start + "\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=" +
                         (n % 10 == 0 ? "100" : "5000") + "\r\n");
  }
  const auto file = ICalendarFile::parse(calendar(events));
  ASSERT_TRUE(file);
  const auto day = occurrences(*file, {at(2026, 3, 16), at(2026, 3, 17)});
  EXPECT_EQ(day.size(), kEvents - kEvents / 10);  // every tenth ended in 2015
  EXPECT_LE(file->ruleSteps(), static_cast<std::size_t>(kEvents) * 8);
}

// "20120105"
std::string dayText(std::chrono::sys_days day) {
  const std::chrono::year_month_day date{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// Weekday meetings whose COUNT lasts for centuries, from days of 2010 (some of them weekend
// days) and from Thursdays of 2012: a Tuesday of 2026 is reached without stepping through the
// years before it.
TEST_F(RecurrenceJumpTest, manyWeekdayEventsWithCountFromYearsAgoAnswerADayInAFewStepsEach) {
  using namespace std::chrono;
  constexpr int kEvents = 1000;
  std::string events;
  for (int n = 0; n < kEvents; ++n) {
    const bool weekdays = n % 2 == 0;
    const sys_days first = weekdays ? sys_days{2010y / 1 / 1} + days{n % 365}
                                    : sys_days{2012y / 1 / 5} + weeks{n % 52};
    char time[16];
    std::snprintf(time, sizeof time, "T%02d%02d00Z", 8 + n % 10, (n % 4) * 15);
    events += vevent("e" + std::to_string(n), "Meeting " + std::to_string(n),
                     "DTSTART:" + dayText(first) + time + "\r\nDURATION:PT30M\r\nRRULE:" +
                         (weekdays ? kWeekdays : "FREQ=WEEKLY;BYDAY=TU,TH") + ";COUNT=100000\r\n");
  }
  const auto file = ICalendarFile::parse(calendar(events));
  ASSERT_TRUE(file);
  const auto tuesday = occurrences(*file, {at(2026, 3, 17), at(2026, 3, 18)});
  EXPECT_EQ(tuesday.size(), kEvents);
  EXPECT_LE(file->ruleSteps(), static_cast<std::size_t>(kEvents) * 10);
}

// A day on which no rule of a thousand can start or last into is answered without asking
// libical for a single step of them.
TEST_F(RecurrenceJumpTest, aDayOnWhichNoWeekdayRuleFallsTakesNoStep) {
  std::string events;
  for (int n = 0; n < 1000; ++n) {
    const std::string rrule = n % 3 == 0   ? "FREQ=WEEKLY;BYDAY=TU,TH"
                              : n % 3 == 1 ? "FREQ=WEEKLY;INTERVAL=2"  // its Tuesdays
                                           : "FREQ=DAILY;BYDAY=MO,TU,TH,FR;COUNT=100000";
    events += vevent("e" + std::to_string(n), "Meeting " + std::to_string(n),
                     "DTSTART;TZID=Europe/Berlin:20120103T" + std::to_string(10 + n % 8) +
                         "0000\r\nDURATION:PT2H\r\nRRULE:" + rrule + "\r\n");
  }
  const auto file = ICalendarFile::parse(calendar(events));
  ASSERT_TRUE(file);
  EXPECT_TRUE(occurrences(*file, {at(2026, 3, 18), at(2026, 3, 19)}).empty());  // a Wednesday
  EXPECT_EQ(file->ruleSteps(), 0u);
  EXPECT_FALSE(occurrences(*file, {at(2026, 3, 17), at(2026, 3, 18)}).empty());
}

// Walked occurrence by occurrence, 2020's rule would pass the step bound long before 2026.
TEST_F(RecurrenceJumpTest, aRuleWhoseRangeLiesPastTheStepBoundIsFoundThere) {
  const auto file = ICalendarFile::parse(calendar(vevent(
      "m", "Tick", "DTSTART:20200101T000000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=10;COUNT=9000000\r\n")));
  ASSERT_TRUE(file);
  const auto hour = occurrences(*file, {at(2026, 3, 16, 9h), at(2026, 3, 16, 10h)});
  EXPECT_EQ(hour, (std::vector<std::string>{"Tick 2026-03-16T09:00:00Z/2026-03-16T09:00:00Z",
                                            "Tick 2026-03-16T09:10:00Z/2026-03-16T09:10:00Z",
                                            "Tick 2026-03-16T09:20:00Z/2026-03-16T09:20:00Z",
                                            "Tick 2026-03-16T09:30:00Z/2026-03-16T09:30:00Z",
                                            "Tick 2026-03-16T09:40:00Z/2026-03-16T09:40:00Z",
                                            "Tick 2026-03-16T09:50:00Z/2026-03-16T09:50:00Z",
                                            "Tick 2026-03-16T10:00:00Z/2026-03-16T10:00:00Z"}));
}

const std::vector<DateInterval> kRanges = {
    {at(2026, 3, 16), at(2026, 3, 17)},                    // a Monday
    {at(2026, 3, 16, 10h + 30min), at(2026, 3, 16, 10h + 45min)},
    {at(2026, 3, 27), at(2026, 4, 3)},                     // Berlin moves to summer time
    {at(2026, 10, 23), at(2026, 10, 27)},                  // and back
    {at(2026, 1, 1), at(2026, 2, 1)},
    {at(2024, 2, 27), at(2024, 3, 2)},                     // a leap day
    {at(2015, 1, 1), at(2015, 1, 20)},                     // the first weeks
    {at(2027, 12, 30), at(2028, 1, 3)},
    {at(2026, 3, 18), at(2026, 3, 19)},                    // a Wednesday
    {at(2026, 3, 20, 22h), at(2026, 3, 21, 1h)},           // across Friday's midnight
    {at(2026, 3, 28, 20h), at(2026, 3, 29, 6h)},           // a weekend night as summer begins
    {at(2026, 3, 22, 23h), at(2026, 3, 23, 5h)},           // Sunday night to a Monday morning
};

// Walked from the first occurrence, these rules stay under the step bound for the ranges.
const std::vector<DateInterval> kNearRanges = {
    {at(2026, 3, 16), at(2026, 3, 16, 1h)},
    {at(2026, 3, 16, 10h + 30min), at(2026, 3, 16, 10h + 31min)},
    {at(2026, 3, 15, 11h), at(2026, 3, 15, 13h)},
};

struct RuleRow {
  const char* name;
  std::string events;  // the VEVENTs, titled "R"
  bool jumps;          // reaches later ranges in far fewer steps than a walk
  std::vector<DateInterval> ranges = kRanges;
};

class RecurrenceJumpRules : public RecurrenceJumpTest,
                            public ::testing::WithParamInterface<RuleRow> {};

// The shortcut never changes an answer: each rule gives the same occurrences for every range
// as a walk through every occurrence from the first.
TEST_P(RecurrenceJumpRules, giveTheOccurrencesOfAWalkFromTheFirst) {
  const RuleRow& row = GetParam();
  const auto jumping = ICalendarFile::parse(calendar(row.events));
  const auto walking = ICalendarFile::parse(calendar(row.events));
  ASSERT_TRUE(jumping && walking);
  walking->walkRules(ICalendarFile::RuleWalk::everyStep);
  bool any = false;
  for (const DateInterval& range : row.ranges) {
    const auto walked = occurrences(*walking, range);
    EXPECT_EQ(occurrences(*jumping, range), walked) << utc(range.start) << " to " << utc(range.end);
    any = any || !walked.empty();
  }
  EXPECT_TRUE(any) << "no range holds an occurrence";
  if (row.jumps) {
    EXPECT_LT(jumping->ruleSteps() * 10, walking->ruleSteps());
  }
}

std::string rule(const std::string& start, const std::string& rrule, const std::string& more = "") {
  return vevent("r", "R", start + "\r\n" + more + "RRULE:" + rrule + "\r\n");
}

const std::string kHour = "DURATION:PT1H\r\n";
const std::string kBerlinMonday = "DTSTART;TZID=Europe/Berlin:20150105T083000";
const std::string kBerlinThursday = "DTSTART;TZID=Europe/Berlin:20150108T183000";
const std::string kMonday = "DTSTART:20150105T090000Z";

INSTANTIATE_TEST_SUITE_P(
    Rows, RecurrenceJumpRules,
    ::testing::Values(
        RuleRow{"dailyCount", rule("DTSTART:20150105T090000Z", "FREQ=DAILY;COUNT=5000", kHour), true},
        RuleRow{"dailyCountEndingOnTheDay",
                rule("DTSTART:20150105T090000Z", "FREQ=DAILY;COUNT=4089", kHour), true},
        RuleRow{"dailyCountEndedTheDayBefore",
                rule("DTSTART:20150105T090000Z", "FREQ=DAILY;COUNT=4088", kHour) +
                    vevent("o", "Other", "DTSTART:20260316T090000Z\r\n"),
                true},
        RuleRow{"dailyWithoutCount", rule(kBerlinMonday, "FREQ=DAILY", kHour), true},
        RuleRow{"everyThirdDayInBerlin", rule(kBerlinMonday, "FREQ=DAILY;INTERVAL=3;COUNT=2000", kHour),
                true},
        RuleRow{"dailyInTheHourSummerTimeSkips",
                rule("DTSTART;TZID=Europe/Berlin:20150105T023000", "FREQ=DAILY;COUNT=5000", kHour),
                true},
        RuleRow{"dailyInNewYork",
                rule("DTSTART;TZID=America/New_York:20150105T233000", "FREQ=DAILY;COUNT=5000",
                     "DURATION:PT2H\r\n"),
                true},
        RuleRow{"dailyFloating", rule("DTSTART:20150105T001500", "FREQ=DAILY;COUNT=5000", kHour),
                true},
        RuleRow{"dailyUntil",
                rule("DTSTART:20150105T090000Z", "FREQ=DAILY;UNTIL=20260316T090000Z", kHour), true},
        RuleRow{"dailyUntilItsLastStart",
                rule(kBerlinMonday, "FREQ=DAILY;UNTIL=20260316T073000Z", kHour), true},
        RuleRow{"dailyUntilASecondBeforeAStart",
                rule(kBerlinMonday, "FREQ=DAILY;UNTIL=20260316T072959Z", kHour), true},
        RuleRow{"allDayEveryOtherDayLastingTwo",
                rule("DTSTART;VALUE=DATE:20150105", "FREQ=DAILY;INTERVAL=2;COUNT=3000",
                     "DTEND;VALUE=DATE:20150107\r\n"),
                true},
        RuleRow{"allDayUntilADate",
                rule("DTSTART;VALUE=DATE:20150105", "FREQ=DAILY;UNTIL=20260316"), true},
        RuleRow{"weeklyCount", rule(kBerlinMonday, "FREQ=WEEKLY;COUNT=1000", kHour), true},
        RuleRow{"everyOtherWeekUntil",
                rule("DTSTART:20150106T120000Z", "FREQ=WEEKLY;INTERVAL=2;UNTIL=20261024T000000Z",
                     kHour),
                true},
        RuleRow{"weeklyOnMondayWednesdayFriday",
                rule(kBerlinMonday, "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=2000", kHour), true},
        RuleRow{"everyOtherWeekTuesdayThursdayFromSunday",
                rule("DTSTART;TZID=Europe/Berlin:20150106T180000",
                     "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH,TU;WKST=SU;COUNT=900", kHour),
                true},
        RuleRow{"weeklyOnSundayAndMondayFromSundayWithWeeksFromMonday",
                rule("DTSTART:20150111T070000Z", "FREQ=WEEKLY;BYDAY=SU,MO;COUNT=2000", kHour),
                true},
        RuleRow{"weeklyFromAWednesdayOnMondayAndWednesday",
                rule("DTSTART:20150107T070000Z", "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=1500", kHour),
                true},
        RuleRow{"weeklyFromAWednesdayOnTuesdayAndThursday",
                rule("DTSTART:20150107T070000Z", "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=1500", kHour),
                true},
        RuleRow{"tuesdaysAndThursdaysFromAThursday",
                rule(kBerlinThursday, "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=2000", kHour), true},
        RuleRow{"tuesdaysAndThursdaysFromAThursdayEndingOnTheDay",
                rule(kBerlinThursday, "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=1172", kHour), true,
                {{at(2026, 3, 30), at(2026, 4, 1)}, {at(2026, 3, 31, 6h), at(2026, 3, 31, 7h)},
                 {at(2026, 3, 27), at(2026, 4, 3)}}},
        RuleRow{"tuesdaysAndThursdaysFromAThursdayEndedTheDayBefore",
                rule(kBerlinThursday, "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=1171", kHour) +
                    vevent("o", "Other", "DTSTART:20260331T090000Z\r\n"),
                true, {{at(2026, 3, 27), at(2026, 4, 3)}, {at(2026, 3, 31), at(2026, 4, 1)}}},
        RuleRow{"tuesdaysAndThursdaysFromAThursdayUntil",
                rule("DTSTART;TZID=America/New_York:20120105T180000",
                     "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20261027T000000Z", kHour),
                true},
        RuleRow{"everyOtherWeekSundayTuesdayThursdayFromThursdayWeeksFromMonday",
                rule(kBerlinThursday, "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,TU,TH;COUNT=2000", kHour),
                true},
        RuleRow{"everyOtherWeekSundayTuesdayThursdayFromThursdayWeeksFromSunday",
                rule(kBerlinThursday, "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,TU,TH;WKST=SU;COUNT=2000",
                     kHour),
                true},
        RuleRow{"everyThirdWeekTuesdayThursdaySaturdayFromThursdayWeeksFromWednesday",
                rule(kBerlinThursday, "FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,TH,SA;WKST=WE", kHour),
                true},
        RuleRow{"everyOtherWeekMondayFridayFromMondayWeeksFromFriday",
                rule(kBerlinMonday,
                     "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;WKST=FR;UNTIL=20261024T000000Z", kHour),
                true},
        RuleRow{"weekdays", rule(kBerlinMonday, kWeekdays + ";COUNT=5000", kHour), true},
        RuleRow{"weekdaysCountEndingOnTheDay",
                rule(kMonday, kWeekdays + ";COUNT=2921", kHour), true},
        RuleRow{"weekdaysCountEndedTheDayBefore",
                rule(kMonday, kWeekdays + ";COUNT=2920", kHour) +
                    vevent("o", "Other", "DTSTART:20260316T090000Z\r\n"),
                true},
        RuleRow{"weekdaysCountEndingTheDayAfter",
                rule(kMonday, kWeekdays + ";COUNT=2922", kHour), true},
        RuleRow{"weekdaysFloatingWithoutEnd",
                rule("DTSTART:20150105T001500", kWeekdays, kHour), true},
        RuleRow{"weekdaysUntil",
                rule(kBerlinMonday, kWeekdays + ";UNTIL=20260316T073000Z", kHour), true},
        RuleRow{"weekdaysAllDay",
                rule("DTSTART;VALUE=DATE:20150105", kWeekdays + ";COUNT=3000"), true},
        RuleRow{"weekdaysFromASaturday",
                rule("DTSTART:20150110T090000Z", kWeekdays + ";COUNT=3000", kHour), true},
        RuleRow{"weekdaysInNewYork",
                rule("DTSTART;TZID=America/New_York:20150105T233000",
                     kWeekdays + ";COUNT=5000", "DURATION:PT2H\r\n"),
                true},
        RuleRow{"weekendsInTheHourSummerTimeSkips",
                rule("DTSTART;TZID=Europe/Berlin:20150103T023000",
                     "FREQ=DAILY;BYDAY=SA,SU;COUNT=2000", kHour),
                true},
        RuleRow{"weekdaysWithExceptionsAndAMovedOccurrence",
                rule(kBerlinMonday, kWeekdays + ";COUNT=5000",
                     kHour + "EXDATE;TZID=Europe/Berlin:20260316T083000,20260330T083000\r\n"
                             "RDATE:20260315T150000Z\r\n") +
                    vevent("r", "R moved",
                           "DTSTART:20260331T130000Z\r\nDURATION:PT1H\r\n"
                           "RECURRENCE-ID;TZID=Europe/Berlin:20260331T083000\r\n"),
                true},
        RuleRow{"everyOtherDayOnMondayWednesdayFriday",
                rule(kBerlinMonday, "FREQ=DAILY;INTERVAL=2;BYDAY=MO,WE,FR;COUNT=2000", kHour),
                true},
        RuleRow{"everyThirdDayOnTuesdayAndSaturdayFromAWednesday",
                rule("DTSTART:20150107T120000Z",
                     "FREQ=DAILY;INTERVAL=3;BYDAY=TU,SA;UNTIL=20261025T000000Z", kHour),
                true},
        RuleRow{"everyOtherDayOnMondayAndWednesdayFromATuesday",
                rule("DTSTART:20150106T090000Z", "FREQ=DAILY;INTERVAL=2;BYDAY=MO,WE;COUNT=1000",
                     kHour),
                true},
        RuleRow{"everyOtherWeekOnMondayFromAWednesday",
                rule("DTSTART:20150107T090000Z", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;COUNT=400", kHour),
                true},
        RuleRow{"everyFourteenthDayOnMondays",
                rule(kBerlinMonday, "FREQ=DAILY;INTERVAL=14;BYDAY=MO;COUNT=400", kHour), true},
        RuleRow{"everyTenthDayOnWeekdays",
                rule("DTSTART;VALUE=DATE:20150105", "FREQ=DAILY;INTERVAL=10;BYDAY=MO,TU,WE,TH,FR"),
                true},
        RuleRow{"monthlyOnThe16thFloating",
                rule("DTSTART:20150116T100000", "FREQ=MONTHLY;COUNT=200", kHour), true},
        RuleRow{"everyThirdMonthOnThe28th",
                rule("DTSTART;TZID=Europe/Berlin:20150128T100000", "FREQ=MONTHLY;INTERVAL=3", kHour),
                true},
        RuleRow{"monthlyOnThe31st",
                rule("DTSTART:20150131T100000Z", "FREQ=MONTHLY;COUNT=200", kHour), false},
        RuleRow{"monthlyOnTheSecondTuesday",
                rule("DTSTART:20150113T100000Z", "FREQ=MONTHLY;BYDAY=2TU;COUNT=200", kHour), false},
        RuleRow{"yearlyAllDay",
                rule("DTSTART;VALUE=DATE:19700316", "FREQ=YEARLY;COUNT=80"), true},
        RuleRow{"yearlyOnALeapDay",
                rule("DTSTART;VALUE=DATE:19960229", "FREQ=YEARLY;COUNT=80"), false},
        RuleRow{"everyFourthYearFrom1602",
                rule("DTSTART:16020316T100000Z", "FREQ=YEARLY;INTERVAL=4", kHour), true},
        RuleRow{"dailyAtTwoHours",
                rule("DTSTART:20150105T090000Z", "FREQ=DAILY;BYHOUR=9,17;COUNT=9000", kHour), false},
        RuleRow{"twoRules",
                vevent("r", "R",
                       "DTSTART:20150105T090000Z\r\nRRULE:FREQ=DAILY;COUNT=4200\r\n"
                       "RRULE:FREQ=WEEKLY;INTERVAL=3;COUNT=700\r\n"),
                true},
        RuleRow{"exceptionsAddedDatesAndAMovedOccurrence",
                rule("DTSTART:20150105T090000Z", "FREQ=DAILY;COUNT=5000",
                     kHour + "EXDATE:20260316T090000Z,20261025T090000Z\r\n"
                             "RDATE:20260316T150000Z\r\n") +
                    vevent("r", "R moved",
                           "DTSTART:20260331T130000Z\r\nDURATION:PT1H\r\n"
                           "RECURRENCE-ID:20260330T090000Z\r\n"),
                true},
        RuleRow{"everyFiveHoursInBerlin",
                rule("DTSTART;TZID=Europe/Berlin:20250601T083000", "FREQ=HOURLY;INTERVAL=5;COUNT=90000",
                     "DURATION:PT20M\r\n"),
                false,
                {{at(2026, 3, 16), at(2026, 3, 17)},
                 {at(2026, 3, 28), at(2026, 3, 30)},
                 {at(2026, 10, 24), at(2026, 10, 26)}}},
        RuleRow{"everySevenMinutes",
                rule("DTSTART:20260201T000000Z", "FREQ=MINUTELY;INTERVAL=7;COUNT=100000"), true,
                kNearRanges},
        RuleRow{"every13Seconds",
                rule("DTSTART;TZID=Europe/Berlin:20260315T120000", "FREQ=SECONDLY;INTERVAL=13"), false,
                kNearRanges}),
    rowName);

}  // namespace
}  // namespace mivora
