#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/planning/PlanKeywords.h"
#include "understanding/PlanRulesTestSupport.h"

namespace mivora {
namespace {

using namespace testing_support;
using Route = MivoraPlan::Route;
using Resource = MivoraPlan::ActivityResource;
using Words = std::vector<std::string>;

// The plan as the routing rules left it.
MivoraPlan routed(Route route, std::optional<std::string> sourceApp = std::nullopt,
                  std::optional<std::string> targetApp = std::nullopt) {
  MivoraPlan plan;
  plan.route = route;
  plan.sourceApp = std::move(sourceApp);
  plan.targetApp = std::move(targetApp);
  return plan;
}

struct KeywordRow {
  const char* name;
  MivoraPlan plan;
  QueryAnalysis analysis;
  Words keywords;
};

class PlanKeywordTable : public ::testing::TestWithParam<KeywordRow> {};

TEST_P(PlanKeywordTable, keepsTheRoutesSearchWordsInQueryOrder) {
  MivoraPlan plan = GetParam().plan;
  PlanKeywords::apply(plan, GetParam().analysis, rulesLexicon());
  EXPECT_EQ(plan.keywords, GetParam().keywords);
}

QueryAnalysis withGrammar(QueryAnalysis analysis, std::set<std::string> grammar) {
  analysis.grammarWords = std::move(grammar);
  return analysis;
}

INSTANTIATE_TEST_SUITE_P(
    PlanKeywords, PlanKeywordTable,
    ::testing::Values(
        KeywordRow{"grammarWordsGo", routed(Route::files),
                   withGrammar(reading("report in drive", {"report", "in", "drive"}), {"in"}),
                   {"report", "drive"}},
        KeywordRow{"systemKeepsEverySubjectWord", routed(Route::system),
                   withGrammar(reading("turn on wifi", {"on", "wifi"}), {"on"}), {"on", "wifi"}},
        KeywordRow{"codeDropsOnlyCodeAndActivityGrammar", routed(Route::code),
                   withGrammar(reading("function working in parser",
                                       {"function", "working", "in", "parser"}),
                               {"function", "working", "in"}),
                   {"in", "parser"}},
        KeywordRow{"calendarAlsoDropsCalendarWords", routed(Route::calendar),
                   reading("standup meeting invite", {"standup", "meeting", "invite"}),
                   {"standup"}},
        KeywordRow{"clipboardAlsoDropsClipboardWords", routed(Route::clipboard),
                   reading("clipboard tracking number", {"clipboard", "tracking", "number"}),
                   {"tracking", "number"}},
        KeywordRow{"windowsAlsoDropWindowWords", routed(Route::windows),
                   reading("editor window", {"editor", "window"}), {"editor"}},
        KeywordRow{"onlyWindowWordsLeaveNoKeyword", routed(Route::windows),
                   withGrammar(reading("show my windows", {"show", "my", "windows"}),
                               {"show", "my"}),
                   {}},
        KeywordRow{"filesKeepClipboardWords", routed(Route::files),
                   reading("clipboard manager notes", {"clipboard", "manager", "notes"}),
                   {"clipboard", "manager", "notes"}},
        KeywordRow{"terminalKeepsTokensButVocabularyTimeAndLeadingVerb",
                   routed(Route::terminal, "Notes"),
                   [] {
                     auto a = reading("run docker -- build from notes yesterday open command");
                     a.time = TemporalMatch{kYesterday, {"yesterday"}};
                     a.apps = {mention(kNotes, 5, 6)};
                     return a;
                   }(),
                   {"docker", "build", "notes", "open"}},
        KeywordRow{"otherRoutesKeepTheQuantity", routed(Route::files),
                   [] {
                     auto a = reading("3 pages", {"3", "pages"});
                     a.quantity = 3;
                     return a;
                   }(),
                   {"3", "pages"}},
        KeywordRow{"activityDropsTheQuantity", routed(Route::activity),
                   [] {
                     auto a = reading("3 pages", {"3", "pages"});
                     a.quantity = 3;
                     return a;
                   }(),
                   {"pages"}},
        KeywordRow{"bystanderApplicationAddsItsWords", routed(Route::files, "Slack"),
                   [] {
                     auto a = reading("budget from slack about zoom", {"budget"});
                     a.apps = {mention(kSlack, 2, 3), mention(kZoom, 4, 5)};
                     return a;
                   }(),
                   {"budget", "zoom"}},
        KeywordRow{"sourceTargetAndAnchorApplicationsAddNothing",
                   routed(Route::files, "Slack", "Notes"),
                   [] {
                     auto a = reading("budget from slack in notes after zoom", {"budget"});
                     a.apps = {mention(kSlack, 2, 3), mention(kNotes, 4, 5, /*isTarget=*/true),
                               mention(kZoom, 6, 7, /*isTarget=*/false, /*isAnchor=*/true)};
                     return a;
                   }(),
                   {"budget"}},
        KeywordRow{"applicationWordsTakeTheirPlaceInTheQuery", routed(Route::mail),
                   [] {
                     auto a = reading("visual studio code budget", {"budget"});
                     a.apps = {mention(kCode, 0, 3)};
                     return a;
                   }(),
                   {"visual", "studio", "code", "budget"}},
        KeywordRow{"applicationWordAlreadyAKeywordIsNotRepeated", routed(Route::files),
                   [] {
                     auto a = reading("notes app notes", {"notes"});
                     a.apps = {mention(kNotes, 2, 3)};
                     return a;
                   }(),
                   {"notes"}},
        KeywordRow{"identifierKeepsItsCapitalsAndItsPlace", routed(Route::code),
                   reading("where is parseJSON called", {"called", "parseJSON"}),
                   {"parseJSON", "called"}},
        KeywordRow{"wordsThatAreNoTokensComeLast", routed(Route::files),
                   reading("q3 report", {"quarter", "report", "q3"}),
                   {"q3", "report", "quarter"}},
        KeywordRow{"codeAppendsKindWordsUnordered", routed(Route::code),
                   [] {
                     auto a = reading("script function parser", {"parser"});
                     a.kindWords = {"script", "function", "parser"};
                     return a;
                   }(),
                   {"parser", "script"}}),
    rowName);

struct LoneKindRow {
  const char* name;
  Words subjects;
  std::optional<FileCategory> fileKind;
  Resource resource;
  Words keywords;
};

class ActivityLoneKindWord : public ::testing::TestWithParam<LoneKindRow> {};

TEST_P(ActivityLoneKindWord, becomesTheFileKindOnlyWhenEveryWordIsAKeptKindWord) {
  const LoneKindRow& row = GetParam();
  MivoraPlan plan = routed(Route::activity);
  std::string query;
  for (const auto& word : row.subjects) query += word + ' ';
  PlanKeywords::apply(plan, reading(query, row.subjects), rulesLexicon());

  EXPECT_EQ(plan.fileKind, row.fileKind);
  EXPECT_EQ(plan.activityResource, row.resource);
  EXPECT_EQ(plan.keywords, row.keywords);
}

INSTANTIATE_TEST_SUITE_P(
    PlanKeywords, ActivityLoneKindWord,
    ::testing::Values(
        LoneKindRow{"photoAloneAsksForImages", {"photo"}, FileCategory::image, Resource::files, {}},
        LoneKindRow{"keptWordsTogetherTakeTheFirstsKind",
                    {"clip", "photo"},
                    FileCategory::video,
                    Resource::files,
                    {}},
        LoneKindRow{"anotherWordKeepsThemKeywords",
                    {"photo", "beach"},
                    std::nullopt,
                    Resource::anything,
                    {"photo", "beach"}},
        LoneKindRow{"kindNamingNoCategoryKeepsTheKeyword",
                    {"gif"},
                    std::nullopt,
                    Resource::anything,
                    {"gif"}}),
    rowName);

TEST(PlanKeywords, loneKindWordLeavesAChosenResourceAndAnExistingKindAlone) {
  MivoraPlan webQuestion = routed(Route::activity);
  webQuestion.activityResource = Resource::web;
  PlanKeywords::apply(webQuestion, reading("video", {"video"}), rulesLexicon());
  EXPECT_EQ(webQuestion.fileKind, FileCategory::video);
  EXPECT_EQ(webQuestion.activityResource, Resource::web);

  MivoraPlan pdfQuestion = routed(Route::activity);
  pdfQuestion.fileKind = FileCategory::pdf;
  PlanKeywords::apply(pdfQuestion, reading("video", {"video"}), rulesLexicon());
  EXPECT_EQ(pdfQuestion.fileKind, FileCategory::pdf);
  EXPECT_EQ(pdfQuestion.keywords, Words{"video"});
}

TEST(PlanKeywords, onlyActivityQuestionsTurnAKindWordIntoAKind) {
  MivoraPlan plan = routed(Route::files);
  PlanKeywords::apply(plan, reading("photo", {"photo"}), rulesLexicon());
  EXPECT_EQ(plan.fileKind, std::nullopt);
  EXPECT_EQ(plan.keywords, Words{"photo"});
}

// "presentations from last month": a word naming a format and an event alike asks for the
// format when the plan searches files; planned for the calendar it stays a search word.
struct EventFormatRow {
  const char* name;
  Route route;
  Words subjects;
  std::optional<FileCategory> fileKind;
  Words extensions;
  Words keywords;
};

class EventWordNamingAFormat : public ::testing::TestWithParam<EventFormatRow> {};

TEST_P(EventWordNamingAFormat, asksForTheFormatOnlyInAFileSearch) {
  const EventFormatRow& row = GetParam();
  QueryLexicon lexicon = rulesLexicon();
  lexicon.kindWordsKeptAsKeywords.insert({"presentation", "presentations"});
  lexicon.eventWords = {"meeting", "presentation", "presentations"};
  lexicon.fileFormats["slides"] = {.kind = "document",
                                   .words = {"slides", "presentation", "presentations"},
                                   .extensions = {"pptx", "ppt", "odp"}};
  MivoraPlan plan = routed(row.route);
  std::string query;
  for (const auto& word : row.subjects) query += word + ' ';
  PlanKeywords::apply(plan, reading(query, row.subjects), lexicon);

  EXPECT_EQ(plan.fileKind, row.fileKind);
  EXPECT_EQ(plan.fileExtensions, row.extensions);
  EXPECT_EQ(plan.keywords, row.keywords);
  EXPECT_EQ(plan.route, row.fileKind ? Route::files : row.route);
}

INSTANTIATE_TEST_SUITE_P(
    PlanKeywords, EventWordNamingAFormat,
    ::testing::Values(
        EventFormatRow{"presentationsAreSlideFiles", Route::files, {"presentations"},
                       FileCategory::document, {"pptx", "ppt", "odp"}, {}},
        EventFormatRow{"besideOtherWords", Route::any, {"launch", "presentation"},
                       FileCategory::document, {"pptx", "ppt", "odp"}, {"launch"}},
        EventFormatRow{"aloneItNamesNoProject", Route::projects, {"presentations"},
                       FileCategory::document, {"pptx", "ppt", "odp"}, {}},
        EventFormatRow{"aProjectNamedBesideItStaysAProject", Route::projects,
                       {"presentation", "tool"}, std::nullopt, {}, {"presentation", "tool"}},
        EventFormatRow{"aCalendarRequestKeepsTheWord", Route::calendar, {"presentation"},
                       std::nullopt, {}, {"presentation"}},
        EventFormatRow{"anEventWordOfNoFormatStays", Route::files, {"meeting"}, std::nullopt,
                       {}, {"meeting"}}),
    rowName);

}  // namespace
}  // namespace mivora
