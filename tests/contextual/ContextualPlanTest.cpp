#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/contextual/ContextualPlan.h"
#include "platform/IcuCalendar.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Relation = ContextualMivora::Relation;

// A zone with a clock change, so calendar days are not plain multiples of 86,400 s.
std::shared_ptr<const Calendar> berlin() {
  static const std::shared_ptr<const Calendar> calendar = IcuCalendar::make("Europe/Berlin", "en_US");
  return calendar;
}

// 2 March 2026 at the wall time given, in Berlin.
Date at(int hour, int minute, int day = 2) {
  return *berlin()->settingTime(*berlin()->date(2026, 3, day), hour, minute);
}

ContextualMivora plan(std::set<std::string> contextTerms = {}) {
  ContextualMivora plan;
  plan.contextTerms = std::move(contextTerms);
  return plan;
}

TEST(ContextualPlanMeetingRange, aNamedPeriodWinsOverAnHour) {
  ContextualMivora question = plan();
  question.meetingHour = 10;
  const DateInterval period{at(8, 0), at(12, 0)};
  question.intent.timeRange = period;
  EXPECT_EQ(ContextualPlan::meetingRange(question, at(15, 0), *berlin()), period);
}

TEST(ContextualPlanMeetingRange, anHourLooksAtTodayAndNothingAtThePastWeek) {
  ContextualMivora question = plan();
  EXPECT_EQ(ContextualPlan::meetingRange(question, at(15, 0), *berlin()),
            (DateInterval{at(15, 0) - 604'800s, at(15, 0)}));
  question.meetingHour = 10;
  EXPECT_EQ(ContextualPlan::meetingRange(question, at(15, 0), *berlin()),
            (DateInterval{at(0, 0), at(0, 0, 3)}));
}

struct MeetingRow {
  const char* name;
  std::set<std::string> contextTerms;
  std::optional<int> hour;
  std::optional<int> minute;
  std::vector<std::string> expected;  // titles kept, in order
};

class ContextualPlanMatchingMeetings : public testing::TestWithParam<MeetingRow> {};

TEST_P(ContextualPlanMatchingMeetings, keepsTheMeetingsTheQuestionNames) {
  const MeetingRow& row = GetParam();
  const std::vector<MivoraMeeting> meetings = {
      {"Daily standup", at(10, 0), at(10, 15)},
      {"Budget review (Q3)", at(10, 30), at(11, 30)},
      {"Standups retro", at(14, 0), at(15, 0)},
      {"Empty standup", at(16, 0), at(16, 0)},
      {"Backwards standup", at(17, 0), at(16, 0)},
  };
  ContextualMivora question = plan(row.contextTerms);
  question.meetingHour = row.hour;
  question.meetingMinute = row.minute;
  std::vector<std::string> titles;
  for (const auto& meeting : ContextualPlan::matchingMeetings(question, meetings, *berlin())) {
    titles.push_back(meeting.title);
  }
  EXPECT_EQ(titles, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ContextualPlan, ContextualPlanMatchingMeetings,
    testing::Values(
        MeetingRow{"NoTermsNoHourKeepsAllButEmptyOrBackwards", {}, {}, {},
                   {"Daily standup", "Budget review (Q3)", "Standups retro"}},
        MeetingRow{"TermsAreWholeWords", {"standup"}, {}, {}, {"Daily standup"}},
        MeetingRow{"WordsSplitAtPunctuation", {"q3", "budget"}, {}, {}, {"Budget review (Q3)"}},
        MeetingRow{"HourTenTakesTenOClockNotHalfPast", {}, 10, {}, {"Daily standup"}},
        MeetingRow{"HourAndMinute", {}, 10, 30, {"Budget review (Q3)"}},
        MeetingRow{"AnHourWithoutAMeeting", {}, 9, {}, {}}),
    rowName);

struct IntervalRow {
  const char* name;
  Relation relation;
  MivoraMeeting meeting;
  DateInterval expected;
};

class ContextualPlanInterval : public testing::TestWithParam<IntervalRow> {};

TEST_P(ContextualPlanInterval, cutsTheRelationAroundTheMeeting) {
  const IntervalRow& row = GetParam();
  ContextualMivora question = plan();
  question.relation = row.relation;
  EXPECT_EQ(ContextualPlan::interval(question, row.meeting, *berlin()), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ContextualPlan, ContextualPlanInterval,
    testing::Values(
        IntervalRow{"During", Relation::during, {"m", at(10, 0), at(11, 0)},
                    {at(10, 0), at(11, 0)}},
        IntervalRow{"BeforeFromTheStartOfItsDay", Relation::before, {"m", at(10, 0), at(11, 0)},
                    {at(0, 0), at(10, 0)}},
        IntervalRow{"AfterUntilTheNextMidnight", Relation::after, {"m", at(22, 0), at(23, 30)},
                    {at(23, 30), at(0, 0, 3)}},
        IntervalRow{"AroundHalfAnHourEachSide", Relation::around, {"m", at(10, 0), at(11, 0)},
                    {at(10, 0) - 1800s, at(11, 0) + 1800s}}),
    rowName);

TEST(ContextualPlanInterval, afterAcrossTheClockChangeEndsAtTheRealMidnight) {
  // 28 March 2026 has 24 h, the 29th only 23: the spring-forward night in Berlin.
  ContextualMivora question = plan();
  question.relation = Relation::after;
  const MivoraMeeting late{"m", at(20, 0, 28), at(23, 30, 28)};
  EXPECT_EQ(ContextualPlan::interval(question, late, *berlin()).end, at(0, 0, 29));
}

// --- The anchor from earlier choices ---

const Date kNow = at(15, 0);

ContextualMivora budgetQuestion() {
  ContextualMivora question = plan({"budget"});
  question.anchorTerms = {"budget", "review"};
  return question;
}

ChoiceRecord choice(std::string query, Date date) { return {std::move(query), "id", date}; }

struct AnchorRow {
  const char* name;
  std::vector<ChoiceRecord> choices;  // newest first
  std::optional<Date> expected;
};

class ContextualPlanAnchor : public testing::TestWithParam<AnchorRow> {};

TEST_P(ContextualPlanAnchor, comesFromMatchingChoicesCloseTogether) {
  const AnchorRow& row = GetParam();
  EXPECT_EQ(ContextualPlan::anchor(budgetQuestion(), row.choices, kNow), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ContextualPlan, ContextualPlanAnchor,
    testing::Values(
        AnchorRow{"OneMatch", {choice("Budget-Review slides", kNow - 10min)}, kNow - 10min},
        AnchorRow{"TwentyNineMinutesApartTakesTheLater",
                  {choice("budget review", kNow - 10min), choice("review budget", kNow - 39min)},
                  kNow - 10min},
        AnchorRow{"ThirtyOneMinutesApartGivesNone",
                  {choice("budget review", kNow - 10min), choice("review budget", kNow - 41min)},
                  std::nullopt},
        AnchorRow{"EveryAnchorTermMustBeAWord",
                  {choice("budgets review", kNow - 10min), choice("budget", kNow - 12min)},
                  std::nullopt},
        AnchorRow{"ARelationWordNeverAnchors",
                  {choice("what I opened after the budget review", kNow - 10min)}, std::nullopt},
        AnchorRow{"AChoiceInTheFutureIsSkipped",
                  {choice("budget review", kNow + 1min), choice("budget review", kNow - 5min)},
                  kNow - 5min},
        AnchorRow{"AChoiceOlderThanAWeekIsSkipped",
                  {choice("budget review", kNow - 604'801s)}, std::nullopt},
        AnchorRow{"AChoiceExactlyAWeekOldCounts", {choice("budget review", kNow - 604'800s)},
                  kNow - 604'800s},
        AnchorRow{"OnlyTheFirst256CharactersOfAQueryAreRead",
                  {choice(std::string(250, 'x') + " budget review", kNow - 10min)},
                  std::nullopt}),
    rowName);

TEST(ContextualPlanAnchor, theHundredAndFirstChoiceIsNeverRead) {
  std::vector<ChoiceRecord> choices(100, choice("unrelated", kNow - 1min));
  choices.push_back(choice("budget review", kNow - 2min));
  EXPECT_EQ(ContextualPlan::anchor(budgetQuestion(), choices, kNow), std::nullopt);
  choices.erase(choices.begin());
  EXPECT_EQ(ContextualPlan::anchor(budgetQuestion(), choices, kNow), kNow - 2min);
}

TEST(ContextualPlanAnchor, needsAnchorTermsAndKeepsToTheNamedPeriod) {
  const std::vector<ChoiceRecord> choices = {choice("budget review", kNow - 10min)};
  ContextualMivora question = budgetQuestion();
  question.anchorTerms.clear();
  EXPECT_EQ(ContextualPlan::anchor(question, choices, kNow), std::nullopt);

  question = budgetQuestion();
  question.intent.timeRange = DateInterval{kNow - 5min, kNow};
  EXPECT_EQ(ContextualPlan::anchor(question, choices, kNow), std::nullopt);
  question.intent.timeRange = DateInterval{kNow - 10min, kNow};
  EXPECT_EQ(ContextualPlan::anchor(question, choices, kNow), kNow - 10min);
}

TEST(ContextualPlanRelation, onlyTheFourExactTextsName) {
  EXPECT_EQ(enumFromString<Relation>("around"), Relation::around);
  EXPECT_EQ(enumFromString<Relation>("Around"), std::nullopt);
  EXPECT_EQ(enumFromString<Relation>("while"), std::nullopt);
}

}  // namespace
}  // namespace mivora
