#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/analysis/StaticAppCatalog.h"
#include "core/understanding/planning/PlanGrounding.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using testing_support::app;
using testing_support::MentionSummary;
using testing_support::mentions;
using Route = MivoraPlan::Route;

PlanProposal proposal(Route route, std::string subject = "", std::string openWithApp = "",
                      std::string sourceApp = "", std::string timePhrase = "",
                      std::string anchor = "") {
  return PlanProposal{route,          std::move(subject),    std::move(openWithApp),
                      std::move(sourceApp), std::move(timePhrase), std::move(anchor)};
}

class PlanGroundingTest : public testing_support::AnalyzerTest {
 protected:
  static QueryAnalyzer groundingAnalyzer() {
    std::vector<AppEntry> apps = testing_support::testApps();
    apps.push_back(app("Cafe", {"cafe"}));
    return analyzer(std::make_shared<StaticAppCatalog>(std::move(apps)),
                    std::make_shared<testing_support::FakePeopleCatalog>());
  }

  static QueryAnalysis analysis(const PlanProposal& proposal, std::string_view query) {
    return PlanGrounding::groundedAnalysis(proposal, query, testing_support::instant(kNow),
                                           groundingAnalyzer());
  }

  static QueryAnalysis plainAnalysis(std::string_view query) {
    return groundingAnalyzer().analyze(query, testing_support::instant(kNow));
  }

  static MivoraPlan plan(const PlanProposal& proposal, std::string_view query) {
    return PlanGrounding::grounded(proposal, query, testing_support::instant(kNow),
                                   groundingAnalyzer());
  }
};

TEST_F(PlanGroundingTest, emptyProposalOnlyClearsTheMentionMarks) {
  const std::string query = "open budget report in Pages";
  QueryAnalysis expected = plainAnalysis(query);
  ASSERT_EQ(mentions(expected), (std::vector<MentionSummary>{{"Pages", 4, 5, true, false}}));
  expected.apps.front().isTarget = false;

  EXPECT_EQ(analysis(proposal(Route::files), query), expected);

  const MivoraPlan grounded = plan(proposal(Route::files), query);
  EXPECT_EQ(grounded.planner, "model");
  EXPECT_EQ(grounded.targetApp, std::nullopt);
  EXPECT_EQ(grounded.sourceApp, "Pages");
}

TEST_F(PlanGroundingTest, inventedOpenWithApplicationIsIgnored) {
  const std::string query = "open budget report in Pages";
  EXPECT_EQ(analysis(proposal(Route::files, "", "Word"), query), plainAnalysis(query));
}

TEST_F(PlanGroundingTest, openWithApplicationIsFoundWhateverItsCaseAndAccents) {
  EXPECT_EQ(mentions(analysis(proposal(Route::files, "", "cafe"), "open menu in Café")),
            (std::vector<MentionSummary>{{"Cafe", 0, 0, true, false}}));
}

TEST_F(PlanGroundingTest, openWithApplicationAlreadyMentionedBecomesTheOnlyFirstTarget) {
  const std::string query = "budget sheet from Slack open in Pages";
  ASSERT_EQ(mentions(plainAnalysis(query)),
            (std::vector<MentionSummary>{{"Slack", 3, 4, false, false},
                                         {"Pages", 6, 7, true, false}}));
  EXPECT_EQ(mentions(analysis(proposal(Route::files, "", "slack"), query)),
            (std::vector<MentionSummary>{{"Slack", 0, 0, true, false},
                                         {"Pages", 6, 7, true, false}}));
}

TEST_F(PlanGroundingTest, sourceApplicationIsAddedOnlyWhenNotMentioned) {
  const std::string mentioned = "photos from Slack";
  EXPECT_EQ(mentions(analysis(proposal(Route::files, "", "", "Slack"), mentioned)),
            (std::vector<MentionSummary>{{"Slack", 2, 3, false, false}}));

  const std::string unmentioned = "word count report";
  ASSERT_TRUE(plainAnalysis(unmentioned).apps.empty());
  EXPECT_EQ(mentions(analysis(proposal(Route::files, "", "", "word"), unmentioned)),
            (std::vector<MentionSummary>{{"Word", 0, 0, false, false}}));
  EXPECT_EQ(plan(proposal(Route::files, "", "", "word"), unmentioned).sourceApp, "Word");
}

TEST_F(PlanGroundingTest, timePhraseThatResolvesReplacesTheTime) {
  const std::string query = "report yesterday evening";
  const Date now = testing_support::instant(kNow);
  EXPECT_EQ(analysis(proposal(Route::files, "", "", "", "yesterday"), query).time,
            resolver().resolve("yesterday", now));
  EXPECT_EQ(analysis(proposal(Route::files, "", "", "", "report"), query).time,
            plainAnalysis(query).time);
}

TEST_F(PlanGroundingTest, anchorReplacesAnchorTermsAndLeavesTheSubject) {
  const QueryAnalysis grounded =
      analysis(proposal(Route::activity, "", "", "", "", "the budget meeting"),
               "notes from the budget meeting");
  EXPECT_EQ(grounded.anchorTerms, (std::vector<std::string>{"budget", "meeting"}));
  EXPECT_EQ(grounded.relation, MivoraPlan::Relation::during);
  EXPECT_EQ(grounded.subjectWords, std::vector<std::string>{"notes"});
}

TEST_F(PlanGroundingTest, anchorKeepsAnExistingRelation) {
  const std::string query = "notes before the standup";
  ASSERT_EQ(plainAnalysis(query).relation, MivoraPlan::Relation::before);
  const QueryAnalysis grounded = analysis(proposal(Route::activity, "", "", "", "", "standup"), query);
  EXPECT_EQ(grounded.anchorTerms, std::vector<std::string>{"standup"});
  EXPECT_EQ(grounded.relation, MivoraPlan::Relation::before);
}

TEST_F(PlanGroundingTest, anchorOfOnlyFunctionAndActivityWordsChangesNothing) {
  const std::string query = "notes about working on it";
  const QueryAnalysis grounded =
      analysis(proposal(Route::activity, "", "", "", "", "working on it"), query);
  EXPECT_EQ(grounded.relation, std::nullopt);
  EXPECT_EQ(grounded, analysis(proposal(Route::activity), query));
}

TEST_F(PlanGroundingTest, subjectKeepsOnlyTheSubjectWordsItNames) {
  const std::string query = "open budget report in Pages";
  ASSERT_EQ(plainAnalysis(query).subjectWords,
            (std::vector<std::string>{"budget", "report"}));
  EXPECT_EQ(analysis(proposal(Route::files, "Budget"), query).subjectWords,
            std::vector<std::string>{"budget"});
  EXPECT_EQ(analysis(proposal(Route::files, "in"), query).subjectWords,
            (std::vector<std::string>{"budget", "report"}));
  EXPECT_EQ(analysis(proposal(Route::files, "spreadsheet"), query).subjectWords,
            (std::vector<std::string>{"budget", "report"}));
}

TEST_F(PlanGroundingTest, badPieceDoesNotStopAGoodOne) {
  const QueryAnalysis grounded = analysis(
      proposal(Route::files, "", "Numbers", "", "yesterday"), "report yesterday evening");
  EXPECT_EQ(grounded.time, resolver().resolve("yesterday", testing_support::instant(kNow)));
}

TEST_F(PlanGroundingTest, proposalRouteIsThePredictionWithoutRunnerUp) {
  const MivoraPlan grounded = plan(proposal(Route::mail), "budget report");
  EXPECT_EQ(grounded.route, Route::mail);
  EXPECT_DOUBLE_EQ(grounded.confidence, 0.9);
  EXPECT_EQ(grounded.alternative, std::nullopt);
  EXPECT_EQ(grounded.planner, "model");
}

TEST_F(PlanGroundingTest, explicitFilterStillDecidesTheRoute) {
  const MivoraPlan grounded = plan(proposal(Route::mail), "@pdf budget");
  EXPECT_EQ(grounded.route, Route::files);
  EXPECT_DOUBLE_EQ(grounded.confidence, 1.0);
}

struct GroundedTextRow {
  const char* name;
  std::string text;
  std::string query;
  std::optional<std::string> expected;
};

class GroundedText : public testing::TestWithParam<GroundedTextRow> {};

TEST_P(GroundedText, acceptsOnlyTextsFoundInTheQuery) {
  const GroundedTextRow& row = GetParam();
  EXPECT_EQ(PlanGrounding::groundedText(row.text, row.query), row.expected);
}

const std::string k200 = std::string(200, 'a');
const std::string k201 = std::string(201, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, GroundedText,
    testing::Values(
        GroundedTextRow{"trimmed", " Pages\n", "open in pages", "Pages"},
        GroundedTextRow{"otherCaseAndAccents", "cafe", "CAFÉ hours", "cafe"},
        GroundedTextRow{"accentsTheQueryLacks", "Résumé", "my resume", "Résumé"},
        GroundedTextRow{"notInQuery", "Word", "open in pages", std::nullopt},
        GroundedTextRow{"empty", "", "open in pages", std::nullopt},
        GroundedTextRow{"whiteSpaceOnly", " \t\n", "open in pages", std::nullopt},
        GroundedTextRow{"longestAccepted", k200, k201 + " x", k200},
        GroundedTextRow{"tooLongEvenWhenFound", k201, k201 + " x", std::nullopt}),
    rowName);

struct AppLookupRow {
  const char* name;
  std::optional<std::string> lookedUp;
  std::optional<std::string> expected;
};

class AppNamed : public testing::TestWithParam<AppLookupRow> {};

TEST_P(AppNamed, findsTheFirstEntryByAliasOrName) {
  const std::vector<AppEntry> catalog = {
      app("Sky Note Editor", {"note editor", "editor"}),
      app("Editor", {}),
      app("Google Chrome", {"chrome"}),
  };
  const std::optional<AppEntry> found = PlanGrounding::app(GetParam().lookedUp, catalog);
  EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppNamed,
    testing::Values(AppLookupRow{"noName", std::nullopt, std::nullopt},
                    AppLookupRow{"alias", "Chrome", "Google Chrome"},
                    AppLookupRow{"nameInOtherCase", "GOOGLE CHROME", "Google Chrome"},
                    AppLookupRow{"earlierAliasBeatsLaterName", "editor", "Sky Note Editor"},
                    AppLookupRow{"unknown", "Numbers", std::nullopt}),
    rowName);

}  // namespace
}  // namespace mivora
