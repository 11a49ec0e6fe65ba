#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/understanding/QueryUnderstanding.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using Route = MivoraPlan::Route;

// A front door over the test applications and a small fixed router, counting analyses by
// the application catalog, which the analyser asks once per query.
class QueryUnderstandingTest : public AnalyzerTest {
 protected:
  void SetUp() override {
    AnalyzerTest::SetUp();
    router_ = std::make_shared<IntentRouter>(
        std::vector<IntentRouter::Example>{{"budget report", Route::files},
                                           {"quarterly report", Route::files},
                                           {"open APP", Route::apps},
                                           {"meetings TIME", Route::calendar}},
        /*embedding=*/nullptr);
    understanding_ = std::make_unique<QueryUnderstanding>(
        analyzer(apps_, std::make_shared<FakePeopleCatalog>()), router_,
        /*modelPlanner=*/nullptr);
  }

  int analyses() const { return apps_->calls(); }

  const Date now_ = instant(kNow);
  std::shared_ptr<FakeAppCatalog> apps_ = std::make_shared<FakeAppCatalog>(testApps());
  std::shared_ptr<IntentRouter> router_;
  std::unique_ptr<QueryUnderstanding> understanding_;
};

TEST_F(QueryUnderstandingTest, routesByThePredictionOfTheDelexicalisedText) {
  const MivoraPlan plan = understanding_->fastPlan("budget report", now_);
  const IntentRouter::Prediction prediction = router_->predict("budget report");

  EXPECT_EQ(plan.route, Route::files);
  EXPECT_EQ(plan.confidence, prediction.probability);
  EXPECT_EQ(plan.keywords, (std::vector<std::string>{"budget", "report"}));
  EXPECT_EQ(plan.planner, "fast");
}

TEST_F(QueryUnderstandingTest, textDifferingInCaseAndSurroundingBlanksSharesOnePlan) {
  const MivoraPlan first = understanding_->fastPlan("  Budget Report\n", now_);
  const MivoraPlan second = understanding_->fastPlan("budget report", now_ + 24h * 365);

  EXPECT_EQ(second, first) << "a plan without a time range stays until evicted";
  EXPECT_EQ(second.rawQuery, "  Budget Report\n");
  EXPECT_EQ(analyses(), 1);
}

TEST_F(QueryUnderstandingTest, storingThe257thKeyEvictsTheFirstStoredEvenAfterAHit) {
  for (int i = 0; i < 256; ++i) understanding_->fastPlan("report " + std::to_string(i), now_);
  understanding_->fastPlan("report 0", now_);
  ASSERT_EQ(analyses(), 256) << "a hit is not analysed";

  understanding_->fastPlan("report 256", now_);
  understanding_->fastPlan("report 1", now_);
  EXPECT_EQ(analyses(), 257) << "the second key stored is still cached";
  understanding_->fastPlan("report 0", now_);
  EXPECT_EQ(analyses(), 258) << "the first key stored was evicted";
}

TEST_F(QueryUnderstandingTest, timeRangedPlanIsPlannedAgainAMinuteAfterItsRangeEnds) {
  const MivoraPlan today = understanding_->fastPlan("report from today", now_);
  ASSERT_TRUE(today.timeRange);
  const Date end = today.timeRange->end;

  understanding_->fastPlan("report from today", end + 59s);
  EXPECT_EQ(analyses(), 1);
  const MivoraPlan replanned = understanding_->fastPlan("report from today", end + 60s);
  EXPECT_EQ(analyses(), 2);
  EXPECT_NE(replanned.timeRange, today.timeRange) << "read against the later time";

  understanding_->fastPlan("report from today", end + 60s);
  EXPECT_EQ(analyses(), 2) << "the fresh plan was stored again";
}

TEST_F(QueryUnderstandingTest, rangeEndingAfterNowIsReused) {
  const MivoraPlan today = understanding_->fastPlan("report from today", now_);
  ASSERT_TRUE(today.timeRange);
  ASSERT_GT(today.timeRange->end, now_ + 1h);

  EXPECT_EQ(understanding_->fastPlan("report from today", now_ + 1h), today);
  EXPECT_EQ(analyses(), 1);
}

TEST_F(QueryUnderstandingTest, textWithoutDelexicalisedWordsIsPlannedWithoutPrediction) {
  ASSERT_GT(router_->predict("").probability, 0) << "a prediction would show in the plan";

  const MivoraPlan empty = understanding_->fastPlan("", now_);
  EXPECT_EQ(empty.route, Route::any);
  EXPECT_EQ(empty.confidence, 0);
  EXPECT_EQ(empty.alternative, std::nullopt);

  const MivoraPlan filterOnly = understanding_->fastPlan("@pdf", now_);
  EXPECT_EQ(filterOnly.route, Route::files);
  EXPECT_EQ(filterOnly.confidence, 1.0);
  EXPECT_EQ(filterOnly.alternative, std::nullopt);
  EXPECT_EQ(filterOnly.fileKind, FileCategory::pdf);
}

TEST_F(QueryUnderstandingTest, minimumConfidenceIsHandedToTheRules) {
  EXPECT_EQ(understanding_->minimumConfidence(), QueryUnderstanding::kDefaultMinimumConfidence);
  understanding_->setMinimumConfidence(1.0);

  const MivoraPlan plan = understanding_->fastPlan("budget report", now_);
  EXPECT_EQ(plan.route, Route::any);
  EXPECT_EQ(plan.alternative, Route::files);
}

TEST_F(QueryUnderstandingTest, analysisIsTheAnalysersReadingAndIsNotCached) {
  const QueryAnalysis first = understanding_->analysis("open slack", now_);
  const QueryAnalysis second = understanding_->analysis("open slack", now_);

  EXPECT_EQ(first, understanding_->analyzer().analyze("open slack", now_));
  EXPECT_EQ(second, first);
  EXPECT_EQ(first.delexicalized, "open APP");
  EXPECT_EQ(analyses(), 3);
}

}  // namespace
}  // namespace mivora
