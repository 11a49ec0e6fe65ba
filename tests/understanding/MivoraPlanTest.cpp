#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "NamedRows.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {
namespace {

using Plan = MivoraPlan;
using std::chrono::duration;
using std::chrono::duration_cast;

DateInterval intervalOf(Date start, double seconds) {
  return {start, start + duration_cast<Date::duration>(duration<double>(seconds))};
}

const Date kNoon = dateFromSecondsSince1970(1'700'000'000);

struct ChangeCase {
  const char* name;
  std::function<void(Plan&)> change;
};

TEST(MivoraPlan, defaultPlansAreEqualAndDoNotDifferMaterially) {
  const Plan plan;
  EXPECT_EQ(plan, Plan{});
  EXPECT_FALSE(plan.differsMaterially(Plan{}));
  EXPECT_EQ(plan.route, Plan::Route::any);
  EXPECT_EQ(plan.task, Plan::Task::find);
  EXPECT_EQ(plan.activityResource, Plan::ActivityResource::anything);
  EXPECT_EQ(plan.ordering, Plan::Ordering::relevance);
  EXPECT_EQ(plan.planner, "fast");
}

// Changes that only shape how results are presented.
class PresentationChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(PresentationChange, makesPlansUnequalButNotMateriallyDifferent) {
  Plan changed;
  changed.keywords = {"q3", "report"};
  const Plan original = changed;
  GetParam().change(changed);

  EXPECT_NE(changed, original);
  EXPECT_FALSE(changed.differsMaterially(original));
  EXPECT_FALSE(original.differsMaterially(changed));
}

INSTANTIATE_TEST_SUITE_P(
    MivoraPlan, PresentationChange,
    testing::Values(ChangeCase{"Confidence", [](Plan& p) { p.confidence = 0.75; }},
                    ChangeCase{"Alternative", [](Plan& p) { p.alternative = Plan::Route::files; }},
                    ChangeCase{"Entities",
                               [](Plan& p) {
                                 p.entities = {{Plan::Entity::Kind::person, "Ana", "Ana"}};
                               }},
                    ChangeCase{"Folder", [](Plan& p) { p.folder = "Downloads"; }},
                    ChangeCase{"Relation", [](Plan& p) { p.relation = Plan::Relation::after; }},
                    ChangeCase{"AnchorTerms", [](Plan& p) { p.anchorTerms = {"standup"}; }},
                    ChangeCase{"AnchorHasEvent", [](Plan& p) { p.anchorHasEvent = true; }},
                    ChangeCase{"AnchorHour", [](Plan& p) { p.anchorHour = 14; }},
                    ChangeCase{"AnchorMinute", [](Plan& p) { p.anchorMinute = 30; }},
                    ChangeCase{"Quantity", [](Plan& p) { p.quantity = 3; }},
                    ChangeCase{"WantsTabs", [](Plan& p) { p.wantsTabs = true; }},
                    ChangeCase{"Ordering", [](Plan& p) { p.ordering = Plan::Ordering::newest; }},
                    ChangeCase{"AsksForRecentUse", [](Plan& p) { p.asksForRecentUse = true; }},
                    ChangeCase{"ContextApps", [](Plan& p) { p.contextApps = {"Slack"}; }},
                    ChangeCase{"ActivityResource",
                               [](Plan& p) { p.activityResource = Plan::ActivityResource::web; }},
                    ChangeCase{"RawQuery", [](Plan& p) { p.rawQuery = "q3 report"; }},
                    ChangeCase{"Planner", [](Plan& p) { p.planner = "model"; }},
                    ChangeCase{"KeywordsReordered",
                               [](Plan& p) {
                                 p.keywords = {"report", "q3"};
                               }},
                    ChangeCase{"KeywordRepeated",
                               [](Plan& p) {
                                 p.keywords = {"q3", "report", "q3"};
                               }}),
    rowName);

// Changes that would make a search run differently.
class MaterialChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(MaterialChange, makesPlansDifferMateriallyBothWays) {
  Plan original;
  original.keywords = {"q3", "report"};
  original.sourceApp = "Mail";
  original.timeRange = intervalOf(kNoon, 3600);
  Plan changed = original;
  GetParam().change(changed);

  EXPECT_NE(changed, original);
  EXPECT_TRUE(changed.differsMaterially(original));
  EXPECT_TRUE(original.differsMaterially(changed));
}

INSTANTIATE_TEST_SUITE_P(
    MivoraPlan, MaterialChange,
    testing::Values(ChangeCase{"Route", [](Plan& p) { p.route = Plan::Route::files; }},
                    ChangeCase{"Task", [](Plan& p) { p.task = Plan::Task::open; }},
                    ChangeCase{"TargetAppAgainstNone", [](Plan& p) { p.targetApp = "Preview"; }},
                    ChangeCase{"SourceAppAgainstNone", [](Plan& p) { p.sourceApp.reset(); }},
                    ChangeCase{"SourceAppInOtherLetterCase", [](Plan& p) { p.sourceApp = "mail"; }},
                    ChangeCase{"FileKindAgainstNone",
                               [](Plan& p) { p.fileKind = FileCategory::pdf; }},
                    ChangeCase{"TimeRangeAgainstNone", [](Plan& p) { p.timeRange.reset(); }},
                    ChangeCase{"TimeRangeHalfASecondLonger",
                               [](Plan& p) { p.timeRange = intervalOf(kNoon, 3600.5); }},
                    ChangeCase{"TimeRangeStartingLater",
                               [](Plan& p) {
                                 p.timeRange = intervalOf(kNoon + std::chrono::seconds(1), 3600);
                               }},
                    ChangeCase{"KeywordInOtherLetterCase",
                               [](Plan& p) {
                                 p.keywords = {"Q3", "report"};
                               }},
                    ChangeCase{"KeywordAdded", [](Plan& p) { p.keywords.push_back("final"); }}),
    rowName);

TEST(MivoraPlan, targetAppsDifferingOnlyInLetterCaseDifferMaterially) {
  const Plan preview{.targetApp = "Preview"};
  const Plan lower{.targetApp = "preview"};
  EXPECT_TRUE(preview.differsMaterially(lower));
}

TEST(MivoraPlan, fileKindsDifferMateriallyByKind) {
  const Plan pdf{.fileKind = FileCategory::pdf};
  const Plan image{.fileKind = FileCategory::image};
  EXPECT_TRUE(pdf.differsMaterially(image));
}

TEST(MivoraPlan, enumerationTextsAreExactCaseNames) {
  EXPECT_EQ(enumFromString<Plan::Route>("files"), Plan::Route::files);
  EXPECT_EQ(enumFromString<Plan::Route>("Files"), std::nullopt);
  EXPECT_EQ(enumFromString<Plan::Route>(" files"), std::nullopt);
  EXPECT_EQ(enumFromString<Plan::Route>(""), std::nullopt);
  EXPECT_EQ(enumFromString<Plan::Task>("mivora"), Plan::Task::mivora);
  EXPECT_EQ(enumFromString<Plan::Task>("openWith"), Plan::Task::openWith);
  EXPECT_EQ(enumFromString<Plan::Task>("openwith"), std::nullopt);
  EXPECT_EQ(toString(Plan::Task::switchTo), "switchTo");
  EXPECT_EQ(toString(Plan::Entity::Kind::filename), "filename");
}

template <typename E>
void expectEveryCaseRoundTrips() {
  for (const E value : allCases<E>()) {
    EXPECT_EQ(enumFromString<E>(toString(value)), value) << toString(value);
    EXPECT_EQ(nlohmann::json(value).template get<E>(), value) << toString(value);
  }
}

TEST(MivoraPlan, everyCaseReadsBackFromItsTextAndItsJson) {
  expectEveryCaseRoundTrips<Plan::Route>();
  expectEveryCaseRoundTrips<Plan::Task>();
  expectEveryCaseRoundTrips<Plan::Relation>();
  expectEveryCaseRoundTrips<Plan::ActivityResource>();
  expectEveryCaseRoundTrips<Plan::Ordering>();
  expectEveryCaseRoundTrips<Plan::Entity::Kind>();
}

TEST(MivoraPlan, caseListsFollowDeclarationOrder) {
  const auto routes = allCases<Plan::Route>();
  const auto tasks = allCases<Plan::Task>();
  EXPECT_EQ(routes.size(), 13u);
  EXPECT_EQ(routes.front(), Plan::Route::files);
  EXPECT_EQ(routes.back(), Plan::Route::any);
  EXPECT_EQ(tasks.size(), 8u);
  EXPECT_EQ(tasks.back(), Plan::Task::system);
  EXPECT_EQ(allCases<Plan::Relation>().size(), 4u);
  EXPECT_EQ(allCases<Plan::ActivityResource>().size(), 5u);
}

TEST(MivoraPlan, jsonEncodesACaseAsItsTextAndRejectsOtherTexts) {
  EXPECT_EQ(nlohmann::json(Plan::Task::openWith), "openWith");
  EXPECT_THROW(nlohmann::json("openwith").get<Plan::Task>(), nlohmann::json::type_error);
  EXPECT_THROW(nlohmann::json(3).get<Plan::Route>(), nlohmann::json::type_error);
}

}  // namespace
}  // namespace mivora
