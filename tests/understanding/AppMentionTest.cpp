#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using testing_support::AnalyzerTest;
using testing_support::app;
using testing_support::FakeAppCatalog;
using testing_support::FakePeopleCatalog;
using testing_support::instant;
using testing_support::mentions;
using testing_support::MentionSummary;
using Mentions = std::vector<MentionSummary>;
using Words = std::vector<std::string>;

struct AppCase {
  const char* name;
  const char* query;
  Mentions apps;
  const char* delexicalized;
};

class AppMentions : public AnalyzerTest, public testing::WithParamInterface<AppCase> {};

TEST_P(AppMentions, recogniseTheApplicationsAQueryNames) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(mentions(analysis), GetParam().apps);
  EXPECT_EQ(analysis.delexicalized, GetParam().delexicalized);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, AppMentions,
    testing::Values(
        // A name made of common words counts when it is all the query says besides the verb…
        AppCase{"CommonNameAfterATaskVerb", "open notes", {{"Notes", 1, 2}}, "open APP"},
        // …and not when content words follow it.
        AppCase{"CommonNameBeforeContentWords",
                "open notes about the budget",
                {},
                "open notes about the budget"},
        AppCase{"CommonNameInAppContext", "the notes app", {{"Notes", 1, 2}}, "the APP app"},
        AppCase{"UncommonNameNeedsNoContext",
                "firefox history of the budget",
                {{"Firefox", 0, 1}},
                "BROWSER history of the budget"},
        AppCase{"TargetAfterOpenWithMarker",
                "open the report in pages",
                {{"Pages", 4, 5, true}},
                "open the report in APP"},
        AppCase{"FileNameInApp",
                "open report.pdf in pages",
                {{"Pages", 3, 4, true}},
                "open FILENAME in APP"},
        AppCase{"OtherFileNameInOtherApp",
                "open notes.txt in word",
                {{"Word", 3, 4, true}},
                "open FILENAME in APP"},
        AppCase{"LongestNameWins",
                "open main.rs in visual studio code",
                {{"Visual Studio Code", 3, 6, true}},
                "open FILENAME in APP"},
        AppCase{"FourTokenName",
                "the big blue button studio window",
                {{"Big Blue Button Studio", 1, 5}},
                "the APP window"},
        AppCase{"BrowserNamedLastAfterMarkerIsTheTarget",
                "the file in safari",
                {{"Safari", 3, 4, true}},
                "the file in APP"},
        AppCase{"BrowserWithAWebWordIsNoTarget",
                "the page in safari",
                {{"Safari", 3, 4}},
                "the page in BROWSER"},
        AppCase{"BrowserNamedLastWithoutMarker",
                "recipes safari",
                {{"Safari", 1, 2}},
                "recipes BROWSER"},
        AppCase{"SourceAfterSourceMarker",
                "screenshots from slack",
                {{"Slack", 2, 3}},
                "screenshots from APP"},
        AppCase{"NearMissAfterRoleWord",
                "open the report in pgaes",
                {{"Pages", 4, 5, true}},
                "open the report in APP"},
        AppCase{
            "NearMissBeforeAppContext", "the pgaes window", {{"Pages", 1, 2}}, "the APP window"},
        AppCase{"NearMissOfTwoApplicationsFindsNone", "notes from lotion", {}, "notes from lotion"},
        AppCase{"NearMissThatIsACommonWordFindsNone", "notes from paces", {}, "notes from paces"},
        AppCase{"TrailingMarkerScoresTheRest",
                "open the report in pag",
                {{"Pages", 4, 5, true}},
                "open the report in APP"},
        AppCase{"TrailingPhraseWithoutFunctionWords",
                "open it with the visual studio",
                {{"Visual Studio Code", 3, 6, true}},
                "open it with APP"},
        AppCase{"TrailingScoreBelowTheBar", "open the report in pgs", {}, "open the report in pgs"},
        AppCase{
            "TrailingFolderIsNoApplication", "the pdf in downloads", {}, "the pdf in downloads"},
        AppCase{"SourceFirstThenTarget",
                "zoom recordings in pages",
                {{"Zoom", 0, 1}, {"Pages", 3, 4, true}},
                "APP recordings in APP"},
        AppCase{"AWebWordAnywhereKeepsABrowserFromBeingTheTarget",
                "chrome tabs in firefox",
                {{"Google Chrome", 0, 1}, {"Firefox", 3, 4}},
                "BROWSER tabs in BROWSER"}),
    rowName);

TEST_F(AnalyzerTest, anEmptyCatalogRecognisesNoApplication) {
  const auto apps = std::make_shared<FakeAppCatalog>();
  const QueryAnalysis analysis = analyzer(apps, std::make_shared<FakePeopleCatalog>())
                                     .analyze("open the report in pgs", instant(kNow));
  EXPECT_TRUE(analysis.apps.empty());
  EXPECT_EQ(analysis.delexicalized, "open the report in pgs");
}

TEST_F(AnalyzerTest, aSharedAliasGoesToTheFirstApplicationUnlessOnlyALaterOneHasAPath) {
  const auto nameOfNotes = [&](std::vector<AppEntry> catalog) {
    const QueryAnalysis analysis = analyzer(std::make_shared<FakeAppCatalog>(std::move(catalog)),
                                            std::make_shared<FakePeopleCatalog>())
                                       .analyze("open notes", instant(kNow));
    return analysis.apps.empty() ? std::string() : analysis.apps.front().app.name;
  };
  EXPECT_EQ(nameOfNotes({app("Notes", {"notes"}), app("Notes Two", {"notes"})}), "Notes");
  EXPECT_EQ(nameOfNotes({app("Notes", {"notes"}), app("Notes Two", {"notes"}, false, "/opt/two")}),
            "Notes Two");
  EXPECT_EQ(nameOfNotes({app("Notes", {"notes"}, false, "/opt/one"),
                         app("Notes Two", {"notes"}, false, "/opt/two")}),
            "Notes");
}

TEST_F(AnalyzerTest, aFifthTokenIsNeverPartOfAName) {
  const auto catalog = std::make_shared<FakeAppCatalog>(
      std::vector<AppEntry>{app("Quite Long Named Game App", {"quite long named game app"})});
  const QueryAnalysis analysis = analyzer(catalog, std::make_shared<FakePeopleCatalog>())
                                     .analyze("quite long named game app", instant(kNow));
  EXPECT_TRUE(analysis.apps.empty());
}

TEST_F(AnalyzerTest, aRejectedLongerNameGivesWayToAShorterOne) {
  const auto catalog = std::make_shared<FakeAppCatalog>(
      std::vector<AppEntry>{app("Slack", {"slack"}), app("Slack App", {"slack app"})});
  // "slack app" is all common words without context; "slack" is followed by an app word.
  const QueryAnalysis analysis = analyzer(catalog, std::make_shared<FakePeopleCatalog>())
                                     .analyze("open slack app budget", instant(kNow));
  EXPECT_EQ(mentions(analysis), (Mentions{{"Slack", 1, 2}}));
}

struct PeopleCase {
  const char* name;
  const char* query;
  Words catalog;
  Words people;
  const char* delexicalized;
};

class PeopleMentions : public AnalyzerTest, public testing::WithParamInterface<PeopleCase> {};

TEST_P(PeopleMentions, recogniseThePeopleAQueryNames) {
  const QueryAnalysis analysis = analyze(GetParam().query, GetParam().catalog);
  EXPECT_EQ(analysis.people, GetParam().people);
  EXPECT_EQ(analysis.delexicalized, GetParam().delexicalized);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, PeopleMentions,
    testing::Values(
        PeopleCase{"FirstNameAfterContextWord",
                   "files from anna",
                   {"Anna"},
                   {"anna"},
                   "files from PERSON"},
        PeopleCase{"FirstNameBeforeSent", "what anna sent", {"Anna"}, {"anna"}, "what PERSON sent"},
        PeopleCase{"FirstNameWithoutContext", "anna notes", {"Anna"}, {}, "anna notes"},
        PeopleCase{"FullNameNeedsNoContext",
                   "invoice anna smith",
                   {"Anna Smith"},
                   {"anna smith"},
                   "invoice PERSON"},
        PeopleCase{"FullNameFromItsFirstName",
                   "from anna about taxes",
                   {"Anna Smith"},
                   {"anna smith"},
                   "from PERSON about taxes"},
        PeopleCase{"TwoWordNameNeedsRoomForItsWindow",
                   "files from anna",
                   {"Anna Smith"},
                   {},
                   "files from anna"},
        PeopleCase{
            "ShortFirstNameIsNeverAlone", "files from al", {"Al Gore", "Al"}, {}, "files from al"},
        PeopleCase{"LongerNamesFirst",
                   "from anna smith",
                   {"Anna", "Anna Smith"},
                   {"anna smith"},
                   "from PERSON"},
        PeopleCase{"NeighboursGiveOnePlaceholder",
                   "from anna smith bob jones",
                   {"Anna Smith", "Bob Jones"},
                   {"anna smith", "bob jones"},
                   "from PERSON"},
        PeopleCase{"SamePersonTwice",
                   "between anna and anna",
                   {"Anna"},
                   {"anna", "anna"},
                   "between PERSON and PERSON"}),
    rowName);

}  // namespace
}  // namespace mivora
