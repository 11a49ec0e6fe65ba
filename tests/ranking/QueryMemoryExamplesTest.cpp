// The figures the ranker relies on, stated as the rounded numbers people quote for them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/QueryMemory.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNow = dateFromSecondsSince1970(1'700'000'000);
constexpr double kThreeDecimals = 5e-4;

struct StrengthRow {
  const char* name;
  const char* current;
  const char* remembered;
  double approximately;
};

class QueryMemoryStrengthFigures : public testing::TestWithParam<StrengthRow> {};

TEST_P(QueryMemoryStrengthFigures, matchesTheQuotedFigure) {
  const StrengthRow& row = GetParam();
  EXPECT_NEAR(QueryMemory::matchStrength(row.current, row.remembered), row.approximately,
              kThreeDecimals);
}

INSTANTIATE_TEST_SUITE_P(
    QueryMemory, QueryMemoryStrengthFigures,
    testing::Values(StrengthRow{"TypedBeginning", "bud", "budget report", 0.631},
                    StrengthRow{"ReorderedWithUnfinishedLastWord", "report bud", "budget report",
                                0.719},
                    StrengthRow{"SameWordsReordered", "report budget", "budget report", 0.9},
                    StrengthRow{"SameQueryOtherSpacing", "Budget  Report", "budget report", 1.0}),
    rowName);

ChoiceRecord chosen(const char* candidateId, Date::duration age,
                    const char* query = "budget report") {
  return {.query = query, .candidateID = candidateId, .date = kNow - age};
}

struct AffinityRow {
  const char* name;
  std::vector<ChoiceRecord> history;
  const char* candidateId;
  double approximately;
};

class QueryMemoryAffinityFigures : public testing::TestWithParam<AffinityRow> {};

TEST_P(QueryMemoryAffinityFigures, matchesTheQuotedFigure) {
  const AffinityRow& row = GetParam();
  const auto affinities = QueryMemory::affinities("budget report", row.history, kNow);
  ASSERT_TRUE(affinities.contains(row.candidateId));
  EXPECT_NEAR(affinities.at(row.candidateId), row.approximately, kThreeDecimals);
}

INSTANTIATE_TEST_SUITE_P(
    QueryMemory, QueryMemoryAffinityFigures,
    testing::Values(
        AffinityRow{"ChoiceAMomentAgo", {chosen("a", 1s)}, "a", 0.632},
        AffinityRow{"ChoiceSixtyDaysAgo", {chosen("a", 60 * 24h)}, "a", 0.393},
        AffinityRow{"TwoRecentChoicesApart", {chosen("a", 0s), chosen("a", 5min)}, "a", 0.865},
        AffinityRow{"ThreeRepeatsAHundredSecondsApart",
                    {chosen("a", 0s), chosen("a", 100s), chosen("a", 200s)},
                    "a",
                    0.632},
        AffinityRow{"ReplacedTenMinutesLater", {chosen("a", 10min), chosen("b", 0s)}, "a", 0.181},
        AffinityRow{"TheReplacementCountsFully", {chosen("a", 10min), chosen("b", 0s)}, "b", 0.632},
        AffinityRow{
            "NotReplacedWhenFortyMinutesLater", {chosen("a", 40min), chosen("b", 0s)}, "a", 0.632},
        AffinityRow{"RepeatOnlyOfTheSameQuery",
                    {chosen("a", 0s), chosen("a", 60s, "budget report draft")},
                    "a",
                    0.833}),
    rowName);

TEST(QueryMemory, maximumBoostIsThreeTenths) { EXPECT_DOUBLE_EQ(QueryMemory::maximumBoost, 0.3); }

}  // namespace
}  // namespace mivora
