#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/planning/ModelRouteConsultation.h"

namespace mivora {
namespace {

using Route = MivoraPlan::Route;

MivoraPlan plan(Route route, double confidence, std::string planner = "fast") {
  MivoraPlan plan;
  plan.route = route;
  plan.confidence = confidence;
  plan.planner = std::move(planner);
  plan.keywords = {"invoices"};
  return plan;
}

struct ConsultationRow {
  const char* name;
  MivoraPlan plan;
  bool force;
  bool routingEnabled;
  bool expected;
};

class ShouldConsultModel : public testing::TestWithParam<ConsultationRow> {};

TEST_P(ShouldConsultModel, asksOnlyAboutWeakRulePlans) {
  const ConsultationRow& row = GetParam();
  EXPECT_EQ(ModelRouteConsultation::shouldConsultModel(row.plan, row.force, row.routingEnabled),
            row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShouldConsultModel,
    testing::Values(
        ConsultationRow{"routingOffWeakPlan", plan(Route::files, 0.45), false, false, false},
        ConsultationRow{"routingOffAnyRoute", plan(Route::any, 0.2), false, false, false},
        ConsultationRow{"weakFastPlan", plan(Route::files, 0.45), false, true, true},
        ConsultationRow{"confidentFilesPlan", plan(Route::files, 0.7), false, true, false},
        ConsultationRow{"halfConfidentFilesPlan", plan(Route::files, 0.5), false, true, false},
        ConsultationRow{"confidentAnyPlan", plan(Route::any, 0.7), false, true, true},
        ConsultationRow{"certainAnyPlan", plan(Route::any, 1.0), false, true, false},
        ConsultationRow{"certainWeakRoutePlan", plan(Route::calendar, 1.0), false, true, false},
        ConsultationRow{"modelPlan", plan(Route::any, 0.3, "model"), false, true, false},
        ConsultationRow{"forcedWhileRoutingOff", plan(Route::files, 0.45), true, false, true},
        ConsultationRow{"forcedModelPlan", plan(Route::any, 0.3, "model"), true, false, false},
        ConsultationRow{"forcedCertainPlan", plan(Route::any, 1.0), true, false, false}),
    rowName);

const PlanProposal kAppsProposal{Route::apps, "invoices", "", "", "", ""};
const Date kNow = dateFromSecondsSince1970(1'710'259'200);
constexpr auto kGenerousLimit = std::chrono::hours(1);
constexpr auto kShortLimit = std::chrono::milliseconds(5);

// Answers with a fixed proposal; told to hold, it waits for a release that never comes and
// gives up only when its stop is requested, still answering then, too late.
class FakePlanModel final : public MivoraPlanModel {
 public:
  explicit FakePlanModel(std::optional<PlanProposal> answer, bool holds = false)
      : answer_(std::move(answer)), holds_(holds) {}

  std::optional<PlanProposal> propose(std::string_view query, std::stop_token stop) override {
    {
      std::lock_guard lock(mutex_);
      queries_.emplace_back(query);
    }
    if (holds_) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, stop, [] { return false; });
    }
    return answer_;
  }
  void prewarm() override {}

  std::vector<std::string> queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  const std::optional<PlanProposal> answer_;
  const bool holds_;
  mutable std::mutex mutex_;
  std::condition_variable_any released_;
  std::vector<std::string> queries_;  // guarded by mutex_
};

// Grounds a proposal by taking the rule plan with the proposal's route; counts its calls.
struct FakeGrounding {
  std::atomic<int> calls = 0;
  std::optional<PlanProposal> lastProposal;
  std::optional<Date> lastNow;

  ModelRouteConsultation::Grounding function() {
    return [this](const PlanProposal& proposal, std::string_view, const MivoraPlan& fast,
                  Date now) {
      ++calls;
      lastProposal = proposal;
      lastNow = now;
      MivoraPlan grounded = fast;
      grounded.route = proposal.route;
      grounded.confidence = 0.9;
      grounded.planner = "model";
      return grounded;
    };
  }
};

std::optional<MivoraPlan> refine(MivoraPlanModel* model, bool routingEnabled,
                                 FakeGrounding& grounding, const MivoraPlan& fast,
                                 std::chrono::duration<double> timeout = kGenerousLimit) {
  return ModelRouteConsultation::refinedPlan(model, routingEnabled, grounding.function(),
                                             "invoices", fast, kNow, timeout);
}

TEST(RefinedPlan, routingOffNeverAsksTheModel) {
  for (const MivoraPlan& fast :
       {plan(Route::files, 0.3), plan(Route::any, 0.7), plan(Route::any, 0.0)}) {
    FakePlanModel model(kAppsProposal, /*holds=*/true);
    FakeGrounding grounding;
    EXPECT_EQ(refine(&model, /*routingEnabled=*/false, grounding, fast), std::nullopt);
    EXPECT_TRUE(model.queries().empty());
    EXPECT_EQ(grounding.calls, 0);
  }
}

TEST(RefinedPlan, withoutAPlannerThereIsNoRefinedPlan) {
  FakeGrounding grounding;
  EXPECT_EQ(refine(nullptr, /*routingEnabled=*/true, grounding, plan(Route::files, 0.3)),
            std::nullopt);
  EXPECT_EQ(grounding.calls, 0);
}

TEST(RefinedPlan, confidentRulePlanIsNotSentToTheModel) {
  FakePlanModel model(kAppsProposal);
  FakeGrounding grounding;
  EXPECT_EQ(refine(&model, /*routingEnabled=*/true, grounding, plan(Route::files, 0.7)),
            std::nullopt);
  EXPECT_TRUE(model.queries().empty());
}

TEST(RefinedPlan, groundedProposalThatSearchesDifferentlyReplacesTheRulePlan) {
  FakePlanModel model(kAppsProposal);
  FakeGrounding grounding;
  const MivoraPlan fast = plan(Route::files, 0.3);

  const std::optional<MivoraPlan> refined = refine(&model, /*routingEnabled=*/true, grounding, fast);

  ASSERT_TRUE(refined.has_value());
  EXPECT_EQ(refined->route, Route::apps);
  EXPECT_EQ(refined->planner, "model");
  EXPECT_EQ(model.queries(), std::vector<std::string>{"invoices"});
  EXPECT_EQ(grounding.lastProposal, kAppsProposal);
  EXPECT_EQ(grounding.lastNow, kNow);
}

TEST(RefinedPlan, groundedProposalThatSearchesTheSameWayGivesNothing) {
  // Same route and keywords: only confidence and planner name differ, which do not count.
  FakePlanModel model(PlanProposal{Route::files, "invoices", "", "", "", ""});
  FakeGrounding grounding;
  EXPECT_EQ(refine(&model, /*routingEnabled=*/true, grounding, plan(Route::files, 0.3)),
            std::nullopt);
  EXPECT_EQ(grounding.calls, 1);
}

TEST(RefinedPlan, modelWithoutAProposalGivesNothing) {
  FakePlanModel model(std::nullopt);
  FakeGrounding grounding;
  EXPECT_EQ(refine(&model, /*routingEnabled=*/true, grounding, plan(Route::any, 0.7)),
            std::nullopt);
  EXPECT_EQ(model.queries().size(), 1u);
  EXPECT_EQ(grounding.calls, 0);
}

TEST(RefinedPlan, proposalArrivingAfterTheTimeoutIsIgnored) {
  FakePlanModel model(kAppsProposal, /*holds=*/true);
  FakeGrounding grounding;
  EXPECT_EQ(refine(&model, /*routingEnabled=*/true, grounding, plan(Route::files, 0.3), kShortLimit),
            std::nullopt);
  EXPECT_EQ(model.queries().size(), 1u);
  EXPECT_EQ(grounding.calls, 0);
}

}  // namespace
}  // namespace mivora
