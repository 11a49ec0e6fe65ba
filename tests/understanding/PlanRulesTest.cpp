#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/EnumText.h"
#include "core/understanding/planning/PlanRules.h"
#include "understanding/PlanRulesTestSupport.h"

namespace mivora {
namespace {

using namespace testing_support;
using Route = MivoraPlan::Route;
using Task = MivoraPlan::Task;
using Resource = MivoraPlan::ActivityResource;
using Prediction = IntentRouter::Prediction;

Prediction predicted(std::vector<IntentRouter::RankedRoute> ranked) {
  return Prediction{ranked.front().route, ranked.front().probability, ranked};
}

// The fields the routing rules decide, defaulted as a new plan has them.
struct Outcome {
  Route route = Route::any;
  Task task = Task::find;
  double confidence = 0;
  std::optional<Route> alternative;
  std::optional<FileCategory> fileKind;
  std::optional<std::string> sourceApp;
  std::optional<std::string> targetApp;
  Resource activityResource = Resource::anything;
  std::vector<std::string> contextApps;
  std::vector<std::string> keywords;

  static Outcome of(const MivoraPlan& plan) {
    return {plan.route,   plan.task,      plan.confidence,       plan.alternative,
            plan.fileKind, plan.sourceApp, plan.targetApp, plan.activityResource,
            plan.contextApps, plan.keywords};
  }
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "route " << toString(o.route) << ", task " << toString(o.task) << ", confidence "
        << o.confidence << ", alternative " << (o.alternative ? toString(*o.alternative) : "-")
        << ", kind " << (o.fileKind ? toString(*o.fileKind) : "-") << ", source "
        << o.sourceApp.value_or("-") << ", target " << o.targetApp.value_or("-")
        << ", resource " << toString(o.activityResource) << ", context [";
    for (const auto& name : o.contextApps) out << name << ';';
    out << "], keywords [";
    for (const auto& word : o.keywords) out << word << ';';
    return out << ']';
  }
};

struct RuleRow {
  const char* name;
  QueryAnalysis analysis;
  std::optional<Prediction> prediction;
  Outcome expected;
};

class PlanRuleTable : public ::testing::TestWithParam<RuleRow> {};

TEST_P(PlanRuleTable, decidesRouteTaskApplicationsAndKeywords) {
  const RuleRow& row = GetParam();
  const MivoraPlan plan = PlanRules::plan(row.analysis, row.prediction,
                                          /*minimumConfidence=*/0.4, rulesLexicon());
  EXPECT_EQ(Outcome::of(plan), row.expected);
  EXPECT_EQ(plan.planner, "fast");
}

// ---- Route from the prediction and the "@" filter

INSTANTIATE_TEST_SUITE_P(
    RouteFromPrediction, PlanRuleTable,
    ::testing::Values(
        RuleRow{"withoutPredictionSearchesEverywhere", reading("budget", {"budget"}), std::nullopt,
                {.keywords = {"budget"}}},
        RuleRow{"unsureGuessSearchesEverywhereAndKeepsItAsAlternative",
                reading("budget", {"budget"}),
                predicted({{Route::files, 0.35}, {Route::apps, 0.2}}),
                {.confidence = 0.35, .alternative = Route::files, .keywords = {"budget"}}},
        RuleRow{"runnerUpAtHalfTheBestIsTheAlternative", reading("budget", {"budget"}),
                predicted({{Route::files, 0.6}, {Route::folders, 0.3}}),
                {.route = Route::files,
                 .confidence = 0.6,
                 .alternative = Route::folders,
                 .keywords = {"budget"}}},
        RuleRow{"runnerUpJustBelowHalfIsNoAlternative", reading("budget", {"budget"}),
                predicted({{Route::files, 0.6}, {Route::folders, 0.2999}}),
                {.route = Route::files, .confidence = 0.6, .keywords = {"budget"}}},
        RuleRow{"calendarBelowHalfSearchesEverywhere", reading("standup", {"standup"}),
                predicted({{Route::calendar, 0.45}}),
                {.confidence = 0.45, .alternative = Route::calendar, .keywords = {"standup"}}},
        RuleRow{"calendarAtHalfIsCalendar", reading("standup", {"standup"}),
                predicted({{Route::calendar, 0.5}}),
                {.route = Route::calendar, .confidence = 0.5, .keywords = {"standup"}}},
        RuleRow{"terminalBelowHalfSearchesEverywhere", reading("git", {"git"}),
                predicted({{Route::terminal, 0.45}}),
                {.confidence = 0.45, .alternative = Route::terminal, .keywords = {"git"}}},
        RuleRow{"fileFilterWithoutKindForcesFiles",
                [] {
                  auto a = reading("budget", {"budget"});
                  a.explicitFilter = ResourceType::file();
                  return a;
                }(),
                predicted({{Route::apps, 0.9}}),
                {.route = Route::files, .confidence = 1.0, .keywords = {"budget"}}},
        RuleRow{"codeFilterForcesCodeWhichCarriesNoKind",
                [] {
                  auto a = reading("parser", {"parser"});
                  a.explicitFilter = ResourceType::file(FileCategory::code);
                  return a;
                }(),
                std::nullopt, {.route = Route::code, .confidence = 1.0, .keywords = {"parser"}}},
        RuleRow{"folderFilterForcesFolders",
                [] {
                  auto a = reading("taxes", {"taxes"});
                  a.explicitFilter = ResourceType::file(FileCategory::folder);
                  return a;
                }(),
                std::nullopt,
                {.route = Route::folders,
                 .confidence = 1.0,
                 .fileKind = FileCategory::folder,
                 .keywords = {"taxes"}}},
        RuleRow{"imageFilterForcesFilesOfThatKind",
                [] {
                  auto a = reading("cat", {"cat"});
                  a.explicitFilter = ResourceType::file(FileCategory::image);
                  return a;
                }(),
                predicted({{Route::apps, 0.9}}),
                {.route = Route::files,
                 .confidence = 1.0,
                 .fileKind = FileCategory::image,
                 .keywords = {"cat"}}},
        RuleRow{"applicationFilterKeepsTheAnalysedKind",
                [] {
                  auto a = reading("viewer", {"viewer"});
                  a.explicitFilter = ResourceType::application();
                  a.fileKind = FileCategory::pdf;
                  return a;
                }(),
                std::nullopt,
                {.route = Route::apps,
                 .confidence = 1.0,
                 .fileKind = FileCategory::pdf,
                 .keywords = {"viewer"}}},
        RuleRow{"windowFilterSwitchesToTheWindow",
                [] {
                  auto a = reading("budget", {"budget"});
                  a.explicitFilter = ResourceType::window();
                  return a;
                }(),
                std::nullopt,
                {.route = Route::windows,
                 .task = Task::switchTo,
                 .confidence = 1.0,
                 .keywords = {"budget"}}},
        RuleRow{"clipboardFilterCopies",
                [] {
                  auto a = reading("link", {"link"});
                  a.explicitFilter = ResourceType::clipboard();
                  return a;
                }(),
                predicted({{Route::files, 0.3}, {Route::mail, 0.2}}),
                {.route = Route::clipboard,
                 .task = Task::copy,
                 .confidence = 1.0,
                 .alternative = Route::files,
                 .keywords = {"link"}}}),
    rowName);

// ---- Applications: browser tabs, targets and sources

INSTANTIATE_TEST_SUITE_P(
    ApplicationRoles, PlanRuleTable,
    ::testing::Values(
        RuleRow{"sourceOnlyTargetSearchesItsSource",
                [] {
                  auto a = reading("open budget in Thunderbird", {"budget"});
                  a.apps = {mention(kThunderbird, 3, 4, /*isTarget=*/true)};
                  a.task = Task::open;
                  return a;
                }(),
                predicted({{Route::files, 0.8}}),
                {.route = Route::mail, .confidence = 0.8, .keywords = {"budget", "thunderbird"}}},
        RuleRow{"otherTargetOpensAFile",
                [] {
                  auto a = reading("budget in Notes", {"budget"});
                  a.apps = {mention(kNotes, 2, 3, /*isTarget=*/true)};
                  return a;
                }(),
                predicted({{Route::apps, 0.8}}),
                {.route = Route::files,
                 .task = Task::openWith,
                 .confidence = 0.8,
                 .targetApp = "Notes",
                 .keywords = {"budget"}}},
        RuleRow{"targetKeepsTheCodeRoute",
                [] {
                  auto a = reading("parser with Visual Studio Code", {"parser"});
                  a.apps = {mention(kCode, 2, 5, /*isTarget=*/true)};
                  return a;
                }(),
                predicted({{Route::code, 0.8}}),
                {.route = Route::code,
                 .task = Task::openWith,
                 .confidence = 0.8,
                 .targetApp = "Visual Studio Code",
                 .keywords = {"parser"}}},
        RuleRow{"sourceOnlyTargetWhoseSourceIsNoRouteOpensAFile",
                [] {
                  auto a = reading("budget in Slack", {"budget"});
                  a.apps = {mention(kSlack, 2, 3, /*isTarget=*/true)};
                  return a;
                }(),
                std::nullopt,
                {.route = Route::files,
                 .task = Task::openWith,
                 .targetApp = "Slack",
                 .keywords = {"budget"}}},
        RuleRow{"markedBrowserWinsOverAnEarlierOne",
                [] {
                  auto a = reading("safari budget on chrome", {"budget"});
                  a.apps = {mention(kSafari, 0, 1), mention(kChrome, 3, 4)};
                  return a;
                }(),
                predicted({{Route::files, 0.7}}),
                {.route = Route::windows,
                 .task = Task::switchTo,
                 .confidence = 0.7,
                 .sourceApp = "Chrome",
                 .keywords = {"safari", "budget"}}},
        RuleRow{"browserBesideSearchWordsSwitchesToItsTab",
                [] {
                  auto a = reading("budget sheet in chrome", {"budget", "sheet"});
                  a.apps = {mention(kChrome, 3, 4, /*isTarget=*/true)};
                  return a;
                }(),
                std::nullopt,
                {.route = Route::windows,
                 .task = Task::switchTo,
                 .sourceApp = "Chrome",
                 .keywords = {"budget", "sheet"}}},
        RuleRow{"browserWithATimeIsNoTabSwitch",
                [] {
                  auto a = reading("budget from chrome yesterday", {"budget"});
                  a.apps = {mention(kChrome, 2, 3)};
                  a.time = TemporalMatch{kYesterday, {"yesterday"}};
                  return a;
                }(),
                std::nullopt, {.sourceApp = "Chrome", .keywords = {"budget"}}},
        RuleRow{"browserOnTheMailRouteIsNoTabSwitch",
                [] {
                  auto a = reading("budget from chrome", {"budget"});
                  a.apps = {mention(kChrome, 2, 3)};
                  return a;
                }(),
                predicted({{Route::mail, 0.9}}),
                {.route = Route::mail,
                 .confidence = 0.9,
                 .sourceApp = "Chrome",
                 .keywords = {"budget"}}},
        RuleRow{"sourceApplicationWithASubjectMovesToItsSource",
                [] {
                  auto a = reading("thunderbird budget", {"budget"});
                  a.apps = {mention(kThunderbird, 0, 1)};
                  return a;
                }(),
                predicted({{Route::apps, 0.9}}),
                {.route = Route::mail,
                 .confidence = 0.9,
                 .keywords = {"thunderbird", "budget"}}},
        RuleRow{"sourceApplicationWithATimeMovesToItsSource",
                [] {
                  auto a = reading("thunderbird yesterday");
                  a.apps = {mention(kThunderbird, 0, 1)};
                  a.time = TemporalMatch{kYesterday, {"yesterday"}};
                  return a;
                }(),
                std::nullopt, {.route = Route::mail, .keywords = {"thunderbird"}}},
        RuleRow{"applicationNamedAloneKeepsItsRoute",
                [] {
                  auto a = reading("show thunderbird", {"show"});
                  a.grammarWords = {"show"};
                  a.apps = {mention(kThunderbird, 1, 2)};
                  return a;
                }(),
                predicted({{Route::apps, 0.9}}),
                {.route = Route::apps, .confidence = 0.9, .sourceApp = "Thunderbird"}},
        RuleRow{"sourceWhoseEntryIsNoRouteIsIgnored",
                [] {
                  auto a = reading("budget from slack", {"budget"});
                  a.apps = {mention(kSlack, 2, 3)};
                  return a;
                }(),
                std::nullopt, {.sourceApp = "Slack", .keywords = {"budget"}}},
        RuleRow{"analysedTaskIsKept",
                [] {
                  auto a = reading("open budget", {"budget"});
                  a.task = Task::open;
                  return a;
                }(),
                predicted({{Route::files, 0.9}}),
                {.route = Route::files, .task = Task::open, .confidence = 0.9,
                 .keywords = {"budget"}}},
        RuleRow{"appsSwitchBecomesWindows",
                [] {
                  auto a = reading("switch slack");
                  a.task = Task::switchTo;
                  a.apps = {mention(kSlack, 1, 2)};
                  return a;
                }(),
                predicted({{Route::apps, 0.9}}),
                {.route = Route::windows,
                 .task = Task::switchTo,
                 .confidence = 0.9,
                 .sourceApp = "Slack"}}),
    rowName);

// ---- File kinds and activity questions

QueryAnalysis relatedTo(std::string query, std::vector<std::string> subjects,
                        std::vector<std::string> anchorTerms) {
  auto a = reading(query, std::move(subjects));
  a.relation = MivoraPlan::Relation::during;
  a.anchorTerms = std::move(anchorTerms);
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndActivity, PlanRuleTable,
    ::testing::Values(
        RuleRow{"imageOnTheFoldersRouteSearchesFiles",
                [] {
                  auto a = reading("cat photo", {"cat"});
                  a.fileKind = FileCategory::image;
                  return a;
                }(),
                predicted({{Route::folders, 0.9}}),
                {.route = Route::files,
                 .confidence = 0.9,
                 .fileKind = FileCategory::image,
                 .keywords = {"cat"}}},
        RuleRow{"imageOnTheProjectsRouteStaysThere",
                [] {
                  auto a = reading("cat photo", {"cat"});
                  a.fileKind = FileCategory::image;
                  return a;
                }(),
                predicted({{Route::projects, 0.9}}),
                {.route = Route::projects,
                 .confidence = 0.9,
                 .fileKind = FileCategory::image,
                 .keywords = {"cat"}}},
        RuleRow{"folderKindSearchesFolders",
                [] {
                  auto a = reading("taxes folder", {"taxes"});
                  a.fileKind = FileCategory::folder;
                  return a;
                }(),
                std::nullopt,
                {.route = Route::folders, .fileKind = FileCategory::folder, .keywords = {"taxes"}}},
        RuleRow{"narrowRoutesCarryNoKind",
                [] {
                  auto a = reading("deploy pdf", {"deploy"});
                  a.fileKind = FileCategory::pdf;
                  return a;
                }(),
                predicted({{Route::terminal, 0.9}}),
                {.route = Route::terminal, .confidence = 0.9, .keywords = {"deploy", "pdf"}}},
        RuleRow{"relationWithAnchorIsAnActivityQuestion",
                relatedTo("budget during standup", {"budget"}, {"standup"}), std::nullopt,
                {.route = Route::activity, .task = Task::mivora, .keywords = {"budget"}}},
        RuleRow{"relationWithoutAnchorIsNoActivityQuestion",
                relatedTo("budget during", {"budget"}, {}), std::nullopt,
                {.keywords = {"budget"}}},
        RuleRow{"activityAtATimeAheadAsksTheCalendar",
                [] {
                  auto a = reading("what is on next friday");
                  a.time = TemporalMatch{.interval = kYesterday};
                  a.timeIsAhead = true;
                  return a;
                }(),
                predicted({{Route::activity, 0.8}}),
                {.route = Route::calendar, .confidence = 0.8}},
        RuleRow{"activityAtATimePassedStaysActivity",
                [] {
                  auto a = reading("what was on last friday");
                  a.time = TemporalMatch{.interval = kYesterday};
                  return a;
                }(),
                predicted({{Route::activity, 0.8}}),
                {.route = Route::activity, .task = Task::mivora, .confidence = 0.8}},
        RuleRow{"activityQuestionWithWebWordsAsksForPages",
                [] {
                  auto a = relatedTo("article during standup", {"article"}, {"standup"});
                  a.hasWebWords = true;
                  return a;
                }(),
                std::nullopt,
                {.route = Route::activity,
                 .task = Task::mivora,
                 .activityResource = Resource::web,
                 .keywords = {"article"}}},
        RuleRow{"activityQuestionAboutTheClipboard",
                [] {
                  auto a = relatedTo("copied during standup", {}, {"standup"});
                  a.mentionsClipboard = true;
                  return a;
                }(),
                std::nullopt,
                {.route = Route::activity,
                 .task = Task::mivora,
                 .activityResource = Resource::clipboard}},
        RuleRow{"activityQuestionWithAKindAsksForFiles",
                [] {
                  auto a = relatedTo("pdf during standup", {}, {"standup"});
                  a.fileKind = FileCategory::pdf;
                  return a;
                }(),
                std::nullopt,
                {.route = Route::activity,
                 .task = Task::mivora,
                 .fileKind = FileCategory::pdf,
                 .activityResource = Resource::files}},
        RuleRow{"ownPerceptionOnTheWindowsRouteAsksForPages",
                [] {
                  auto a = reading("what i saw about rust", {"rust"});
                  a.mentionsOwnPerception = true;
                  return a;
                }(),
                predicted({{Route::windows, 0.9}}),
                {.route = Route::activity,
                 .task = Task::mivora,
                 .confidence = 0.9,
                 .activityResource = Resource::web,
                 .keywords = {"rust"}}},
        RuleRow{"ownPerceptionOnTheProjectsRouteAsksForProjects",
                [] {
                  auto a = reading("repo i saw", {"repo"});
                  a.mentionsOwnPerception = true;
                  return a;
                }(),
                predicted({{Route::projects, 0.9}}),
                {.route = Route::activity,
                 .task = Task::mivora,
                 .confidence = 0.9,
                 .fileKind = FileCategory::project,
                 .activityResource = Resource::files,
                 .keywords = {"repo"}}},
        RuleRow{"activityOnTheWebFromOneBrowserNamesItTheSource",
                [] {
                  auto a = relatedTo("article on safari during standup", {"article"},
                                     {"standup"});
                  a.hasWebWords = true;
                  a.apps = {mention(kSafari, 2, 3)};
                  return a;
                }(),
                std::nullopt,
                {.route = Route::activity,
                 .task = Task::mivora,
                 .sourceApp = "Safari",
                 .activityResource = Resource::web,
                 .keywords = {"article"}}},
        RuleRow{"activityNamingTwoApplicationsTakesBothAsContext",
                [] {
                  auto a = relatedTo("slack zoom during standup", {}, {"standup"});
                  a.apps = {mention(kSlack, 0, 1), mention(kZoom, 1, 2)};
                  return a;
                }(),
                std::nullopt,
                {.route = Route::activity,
                 .task = Task::mivora,
                 .contextApps = {"Slack", "Zoom"},
                 .keywords = {"slack", "zoom"}}},
        RuleRow{"targetApplicationIsNoActivityQuestion",
                [] {
                  auto a = relatedTo("budget in notes during standup", {"budget"}, {"standup"});
                  a.apps = {mention(kNotes, 2, 3, /*isTarget=*/true)};
                  return a;
                }(),
                std::nullopt,
                {.route = Route::files,
                 .task = Task::openWith,
                 .targetApp = "Notes",
                 .keywords = {"budget"}}}),
    rowName);

TEST(PlanRules, copiesTheAnalysisAndListsItsEntitiesInOrder) {
  QueryAnalysis a = reading("Latest opened report.pdf from Bob in Safari parseJSON");
  a.time = TemporalMatch{kYesterday, {"yesterday"}};
  a.folder = "Downloads";
  a.relation = MivoraPlan::Relation::after;
  a.anchorTerms = {"standup"};
  a.anchorHasEvent = true;
  a.anchorClock = QueryAnalysis::Clock{15, 30};
  a.quantity = 3;
  a.mentionsTabs = true;
  a.ordering = MivoraPlan::Ordering::newest;
  a.grammarWords = {"opened"};
  a.apps = {mention(kSafari, 6, 7, /*isTarget=*/true), mention(kNotes, 8, 9)};
  a.people = {"bob"};
  a.symbols = {"parseJSON"};
  a.filenames = {"report.pdf"};

  const MivoraPlan plan = PlanRules::plan(a, std::nullopt, 0.4, rulesLexicon());

  EXPECT_EQ(plan.rawQuery, a.query);
  EXPECT_EQ(plan.timeRange, kYesterday);
  EXPECT_EQ(plan.folder, "Downloads");
  EXPECT_EQ(plan.relation, MivoraPlan::Relation::after);
  EXPECT_EQ(plan.anchorTerms, std::vector<std::string>{"standup"});
  EXPECT_TRUE(plan.anchorHasEvent);
  EXPECT_EQ(plan.anchorHour, 15);
  EXPECT_EQ(plan.anchorMinute, 30);
  EXPECT_EQ(plan.quantity, 3);
  EXPECT_TRUE(plan.wantsTabs);
  EXPECT_EQ(plan.ordering, MivoraPlan::Ordering::newest);
  EXPECT_TRUE(plan.asksForRecentUse) << "newest, with a recent-use word said grammatically";
  using Kind = MivoraPlan::Entity::Kind;
  EXPECT_EQ(plan.entities, (std::vector<MivoraPlan::Entity>{
                               {Kind::browser, "Safari", "Safari"},
                               {Kind::app, "Notes", "Notes"},
                               {Kind::person, "bob", "bob"},
                               {Kind::symbol, "parseJSON", "parseJSON"},
                               {Kind::filename, "report.pdf", "report.pdf"}}));
}

TEST(PlanRules, recentUseNeedsTheNewestOrderingAndAGrammaticalUseWord) {
  QueryAnalysis newestOnly = reading("latest report", {"report"});
  newestOnly.ordering = MivoraPlan::Ordering::newest;
  QueryAnalysis useWordOnly = reading("opened report", {"report"});
  useWordOnly.grammarWords = {"opened"};

  EXPECT_FALSE(PlanRules::plan(newestOnly, std::nullopt, 0.4, rulesLexicon()).asksForRecentUse);
  EXPECT_FALSE(PlanRules::plan(useWordOnly, std::nullopt, 0.4, rulesLexicon()).asksForRecentUse);
}

TEST(PlanRules, mentionRangesBeyondTheTokensAreClamped) {
  QueryAnalysis a = reading("budget sheet in chrome", {"budget"});
  a.apps = {mention(kSafari, 9, 12), mention(kNotes, 3, 40)};

  const MivoraPlan plan = PlanRules::plan(a, std::nullopt, 0.4, rulesLexicon());

  EXPECT_EQ(plan.route, Route::windows) << "the browser out of range is still a browser";
  EXPECT_EQ(plan.keywords, (std::vector<std::string>{"budget", "chrome"}));
}

}  // namespace
}  // namespace mivora
