#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/QueryMemory.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNow = dateFromSecondsSince1970(1'700'000'000);

double affinityOfSum(double sum) { return 1 - std::exp(-sum); }
// The weight of a choice of this age: it halves every 60 days.
double decay(Date::duration age) {
  return std::exp2(-std::chrono::duration<double>(age).count() / 86400 / 60);
}

// --- match strength ---

struct StrengthRow {
  const char* name;
  const char* current;
  const char* remembered;
  double expected;
};

class QueryMemoryStrength : public testing::TestWithParam<StrengthRow> {};

TEST_P(QueryMemoryStrength, ratesHowWellTheRememberedQueryMatches) {
  const StrengthRow& row = GetParam();
  EXPECT_NEAR(QueryMemory::matchStrength(row.current, row.remembered), row.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    QueryMemory, QueryMemoryStrength,
    testing::Values(
        StrengthRow{"SameQueryDespiteCaseAndSpacing", "Budget  Report", "budget report", 1.0},
        StrengthRow{"SameQueryAcrossLineBreaksAndTabs", "\tbudget\nreport ", "budget report", 1.0},
        StrengthRow{"UnicodeCaseMapping", "ÉTÉ", "été", 1.0},
        StrengthRow{"CanonicallyEquivalentAccents", "cafe\u0301", "caf\u00e9", 1.0},
        StrengthRow{"SameWordsInAnotherOrder", "report budget", "budget report", 0.9},
        StrengthRow{"RepeatedWordsDoNotMatter", "report report budget", "budget report", 0.9},
        StrengthRow{"TypedBeginning", "bud", "budget report", 0.55 + 0.35 * 3 / 13},
        StrengthRow{"OneCharacterIsTooShortForAPrefix", "b", "budget report", 0},
        StrengthRow{"WordsInAnotherOrderWithTheLastUnfinished", "report bud", "budget report",
                    0.45 + 0.35 * 10 / 13},
        StrengthRow{"EachRememberedWordServesOnce", "report report", "report budget", 0},
        StrengthRow{"OnlyTheLastWordMayBeUnfinished", "bud report", "budget report", 0},
        StrengthRow{"AWordTooManyMatchesNothing", "budget report 2024", "budget report", 0},
        StrengthRow{"PlainLetterDoesNotBeginAnAccentedOne", "cafe", "caf\u00e9", 0},
        StrengthRow{"EmptyCurrentQuery", "", "budget", 0},
        StrengthRow{"BlankCurrentQuery", "  \n ", "budget", 0},
        StrengthRow{"EmptyRememberedQuery", "budget", "", 0}),
    rowName);

TEST(QueryMemory, normalFormIsLowerCaseWordsJoinedBySingleSpaces) {
  EXPECT_EQ(QueryMemory::normalize("  Budget \t REPORT\n2024 "), "budget report 2024");
}

// --- affinities ---

ChoiceRecord choice(const char* query, const char* candidateId, Date::duration age) {
  return {.query = query, .candidateID = candidateId, .date = kNow - age};
}

struct AffinityRow {
  const char* name;
  const char* query;
  std::vector<ChoiceRecord> history;
  std::map<std::string, double> expected;
};

class QueryMemoryAffinities : public testing::TestWithParam<AffinityRow> {};

TEST_P(QueryMemoryAffinities, weighsMatchingChoicesByAgeRepeatsAndReplacements) {
  const AffinityRow& row = GetParam();
  const auto result = QueryMemory::affinities(row.query, row.history, kNow);
  ASSERT_EQ(result.size(), row.expected.size());
  for (const auto& [id, affinity] : row.expected) {
    ASSERT_TRUE(result.contains(id)) << id;
    EXPECT_NEAR(result.at(id), affinity, 1e-9) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    QueryMemory, QueryMemoryAffinities,
    testing::Values(
        AffinityRow{"EmptyHistory", "budget", {}, {}},
        AffinityRow{"EmptyQuery", "", {choice("budget", "a", 0s)}, {}},
        AffinityRow{"BlankQuery", "   ", {choice("budget", "a", 0s)}, {}},
        AffinityRow{"UnmatchedChoicesLeaveNoEntry", "invoice", {choice("budget", "a", 0s)}, {}},
        AffinityRow{
            "FreshExactChoice", "budget", {choice("Budget", "a", 0s)}, {{"a", affinityOfSum(1)}}},
        AffinityRow{"SixtyDaysOldWeighsHalf",
                    "budget",
                    {choice("budget", "a", 24h * 60)},
                    {{"a", affinityOfSum(0.5)}}},
        AffinityRow{"ChoiceDatedInTheFutureCountsAsNew",
                    "budget",
                    {choice("budget", "a", -1h)},
                    {{"a", affinityOfSum(1)}}},
        AffinityRow{"WeakerMatchWeighsLess",
                    "bud",
                    {choice("budget report", "a", 0s)},
                    {{"a", affinityOfSum(0.55 + 0.35 * 3 / 13)}}},
        AffinityRow{"TwoChoicesMoreThanTwoMinutesApartAddUp",
                    "budget",
                    {choice("budget", "a", 0s), choice("budget", "a", 121s)},
                    {{"a", affinityOfSum(1 + decay(121s))}}},
        AffinityRow{
            "RepeatsWithinTwoMinutesOfEachOtherCountOnce",
            "budget",
            {choice("budget", "a", 0s), choice("budget", "a", 100s), choice("budget", "a", 200s)},
            {{"a", affinityOfSum(decay(200s))}}},
        AffinityRow{"ChoiceReplacedWithinHalfAnHourCountsOneFifth",
                    "budget",
                    {choice("budget", "later", 0s), choice("budget", "first", 10min)},
                    {{"first", affinityOfSum(0.2 * decay(10min))}, {"later", affinityOfSum(1)}}},
        AffinityRow{"ChoiceReplacedAfterHalfAnHourCountsFully",
                    "budget",
                    {choice("budget", "first", 40min), choice("budget", "later", 0s)},
                    {{"first", affinityOfSum(decay(40min))}, {"later", affinityOfSum(1)}}},
        AffinityRow{"ReplacementOnlyByTheSameQuery",
                    "budget",
                    {choice("budget", "first", 10min), choice("BUDGET report", "later", 0s)},
                    {{"first", affinityOfSum(decay(10min))},
                     {"later", affinityOfSum(0.55 + 0.35 * 6 / 13)}}}),
    rowName);

TEST(QueryMemory, affinityStaysBelowOneHoweverOftenAResultWasChosen) {
  std::vector<ChoiceRecord> history;
  for (int i = 0; i < 60; ++i)
    history.push_back(choice("budget", "a", std::chrono::minutes(3 * i)));
  const auto result = QueryMemory::affinities("budget", history, kNow);
  EXPECT_GT(result.at("a"), 0.999);
  EXPECT_LT(result.at("a"), 1.0);
}

}  // namespace
}  // namespace mivora
