#include <gtest/gtest.h>

#include <atomic>

#include "core/understanding/planning/QueryPlanner.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

// Proposes the people it was given for every query, counting proposals and prewarms; a
// cancelled proposal gives nothing.
class ScriptedModel final : public ModelPlanning {
 public:
  bool isAvailable() const override { return true; }
  std::optional<QueryPlan> propose(std::string_view, QueryPlan::Source, std::stop_token stop) override {
    ++proposals;
    if (stop.stop_requested()) return std::nullopt;
    QueryPlan plan;
    plan.people = people;
    return plan;
  }
  void prewarm() override { ++prewarms; }

  std::vector<std::string> people = {"Anna Smith"};
  std::atomic<int> proposals = 0;
  std::atomic<int> prewarms = 0;
};

QueryPlan mailPlan(std::vector<std::string> people) {
  QueryPlan plan;
  plan.source = QueryPlan::Source::mail;
  plan.people = std::move(people);
  return plan;
}

class QueryPlannerRefinementTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  bool enabled = true;
  QueryPlanner planner{model, [this] { return enabled; }, clock};
};

TEST_F(QueryPlannerRefinementTest, consultsTheModelOncePerQueryOfFourWordsOrMore) {
  const QueryPlan rules = mailPlan({"anna"});
  EXPECT_FALSE(planner.refinedPlan("mail anna smith", rules)) << "three words";
  EXPECT_EQ(model->proposals, 0);

  const auto refined = planner.refinedPlan("mail from anna smith", rules);
  ASSERT_TRUE(refined);
  EXPECT_EQ(refined->people, (std::vector<std::string>{"Anna Smith"}));
  EXPECT_EQ(planner.refinedPlan("MAIL FROM ANNA SMITH", rules), refined) << "from the cache";
  EXPECT_EQ(model->proposals, 1);
  planner.refinedPlan("mail from anna smith ", rules);
  EXPECT_EQ(model->proposals, 2) << "a trailing blank is another query";

  QueryPlan files = rules;
  files.source = QueryPlan::Source::files;
  EXPECT_FALSE(planner.refinedPlan("files from anna smith", files));
  enabled = false;
  EXPECT_FALSE(planner.refinedPlan("mail from anna smith again", rules));
  EXPECT_EQ(model->proposals, 2);
  EXPECT_TRUE(planner.knownPeopleSnapshot().empty());
}

TEST_F(QueryPlannerRefinementTest, aGroundedAwayOrCancelledProposalLeavesTheRulePlanCached) {
  const QueryPlan rules = mailPlan({"anna"});
  EXPECT_FALSE(planner.refinedPlan("mail from anna please", rules)) << "Smith is not in the query";
  EXPECT_FALSE(planner.refinedPlan("mail from anna please", rules));
  EXPECT_EQ(model->proposals, 1);

  std::stop_source cancel;
  cancel.request_stop();
  EXPECT_FALSE(planner.refinedPlan("mail from anna smith", rules, cancel.get_token()));
  EXPECT_FALSE(planner.refinedPlan("mail from anna smith", rules));
  EXPECT_EQ(model->proposals, 2) << "the cancelled refinement cached the rule plan";
}

TEST_F(QueryPlannerRefinementTest, remembersTheLastSixtyQueries) {
  const QueryPlan rules = mailPlan({});
  const auto query = [](int i) { return "mail from anna smith " + std::to_string(i); };
  for (int i = 0; i < 60; ++i) planner.refinedPlan(query(i), rules);
  planner.refinedPlan(query(0), rules);
  EXPECT_EQ(model->proposals, 60) << "sixty fit";
  planner.refinedPlan(query(60), rules);
  planner.refinedPlan(query(0), rules);
  EXPECT_EQ(model->proposals, 62) << "the sixty-first evicted the first";
}

TEST_F(QueryPlannerRefinementTest, prewarmsAtMostOncePerNinetySeconds) {
  planner.prewarm();
  clock->advance(30s);
  planner.prewarm();
  EXPECT_EQ(model->prewarms, 1);
  clock->advance(60s);
  planner.prewarm();
  EXPECT_EQ(model->prewarms, 2);
}

}  // namespace
}  // namespace mivora
