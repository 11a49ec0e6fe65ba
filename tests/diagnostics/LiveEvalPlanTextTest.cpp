#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/diagnostics/LiveEvalPlanText.h"

namespace mivora::LiveEval {
namespace {

using TextMap = std::map<std::string, std::string>;

// Dates as whole seconds since 1970, so the rendering does not depend on the locale.
std::string secondsText(Date date) {
  return std::to_string(static_cast<long long>(secondsSince1970(date)));
}

TEST(DescribePlanTest, aBarePlanHasOnlyTheFourFixedKeys) {
  MivoraPlan plan;
  plan.confidence = 0.5;

  EXPECT_EQ(describe(plan, secondsText),
            (TextMap{{"task", "find"}, {"keywords", ""}, {"planner", "fast"},
                     {"confidence", "0.50"}}));
}

TEST(DescribePlanTest, namesEveryValueThePlanHas) {
  MivoraPlan plan;
  plan.task = MivoraPlan::Task::openWith;
  plan.keywords = {"quarterly", "report"};
  plan.planner = "model";
  plan.confidence = 0.876;
  plan.alternative = MivoraPlan::Route::folders;
  plan.sourceApp = "Mail";
  plan.targetApp = "Preview";
  plan.folder = "Downloads";
  plan.fileKind = FileCategory::pdf;
  plan.timeRange = DateInterval{dateFromSecondsSince1970(100), dateFromSecondsSince1970(200)};
  plan.relation = MivoraPlan::Relation::before;
  plan.anchorTerms = {"team", "meeting"};
  plan.activityResource = MivoraPlan::ActivityResource::web;
  plan.wantsTabs = true;
  plan.entities = {{MivoraPlan::Entity::Kind::app, "mail", "Mail"},
                   {MivoraPlan::Entity::Kind::person, "anna", "Anna"}};

  EXPECT_EQ(describe(plan, secondsText),
            (TextMap{{"task", "openWith"},
                     {"keywords", "quarterly report"},
                     {"planner", "model"},
                     {"confidence", "0.88"},
                     {"alternative", "folders"},
                     {"sourceApp", "Mail"},
                     {"targetApp", "Preview"},
                     {"folder", "Downloads"},
                     {"fileKind", "pdf"},
                     {"time", "100 – 200"},
                     {"relation", "before"},
                     {"anchor", "team meeting"},
                     {"resource", "web"},
                     {"wantsTabs", "true"},
                     {"entities", "app:Mail, person:Anna"}}));
}

}  // namespace
}  // namespace mivora::LiveEval
