#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using testing_support::AnalyzerTest;
using testing_support::app;
using testing_support::FakeAppCatalog;
using testing_support::FakePeopleCatalog;
using testing_support::instant;
using testing_support::testApps;
using Words = std::vector<std::string>;

class QueryAnalysisStart : public AnalyzerTest {};

TEST_F(QueryAnalysisStart, aQueryWithoutTokensEndsBeforeTheCatalogsAreAsked) {
  const auto apps = std::make_shared<FakeAppCatalog>(testApps());
  const auto people = std::make_shared<FakePeopleCatalog>();
  const QueryAnalyzer subject = analyzer(apps, people);
  for (const char* query : {"", "   ", " ,;!? ()--- ..."}) {
    const QueryAnalysis analysis = subject.analyze(query, instant(kNow));
    QueryAnalysis expected;
    expected.query = query;
    EXPECT_EQ(analysis, expected) << "'" << query << "'";
  }
  EXPECT_EQ(apps->calls(), 0);
  EXPECT_EQ(people->calls(), 0);
}

TEST_F(QueryAnalysisStart, eachCatalogIsAskedOncePerQueryWithTokens) {
  const auto apps = std::make_shared<FakeAppCatalog>(testApps());
  const auto people = std::make_shared<FakePeopleCatalog>(Words{"Anna Smith"});
  analyzer(apps, people).analyze("open the report from anna in pgs", instant(kNow));
  EXPECT_EQ(apps->calls(), 1);
  EXPECT_EQ(people->calls(), 1);
}

TEST_F(QueryAnalysisStart, aQueryThatIsOnlyAnAtFilterStillSetsTheFilter) {
  const QueryAnalysis analysis = analyze("@pdf");
  EXPECT_EQ(analysis.explicitFilter, ResourceType::file(FileCategory::pdf));
  EXPECT_TRUE(analysis.tokens.empty());
  EXPECT_EQ(analysis.delexicalized, "");
}

TEST_F(QueryAnalysisStart, theTypographicApostropheReadsAsThePlainOne) {
  const QueryAnalysis curly = analyze("what\u2019s new");
  const QueryAnalysis plain = analyze("what's new");
  EXPECT_EQ(curly.tokens, plain.tokens);
  EXPECT_EQ(curly.tokens, (Words{"what", "new"}));
  EXPECT_EQ(curly.delexicalized, plain.delexicalized);
  EXPECT_EQ(curly.query, "what\u2019s new");
}

TEST_F(QueryAnalysisStart, tokensKeepTheirCaseAndLowerTokensFollowThem) {
  const QueryAnalysis analysis = analyze("Open REPORT.pdf");
  EXPECT_EQ(analysis.tokens, (Words{"Open", "REPORT.pdf"}));
  EXPECT_EQ(analysis.lowerTokens, (Words{"open", "report.pdf"}));
}

struct TypoCase {
  const char* name;
  const char* query;
  Words tokens;
};

class TypoCorrection : public AnalyzerTest, public testing::WithParamInterface<TypoCase> {};

TEST_P(TypoCorrection, replacesAMisspeltLexiconWordOnlyWhenOneWordFits) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.tokens, GetParam().tokens);
  EXPECT_EQ(analysis.query, GetParam().query);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, TypoCorrection,
    testing::Values(TypoCase{"CalendarWordSwapped", "meetign notes", {"meeting", "notes"}},
                    TypoCase{"CalendarWordMissingLetter", "calender", {"calendar"}},
                    TypoCase{"FunctionWordSwapped", "duirng", {"during"}},
                    TypoCase{"TerminalWord", "termnial", {"terminal"}},
                    TypoCase{"PoliteWord", "pleaes", {"please"}},
                    TypoCase{"MessageWord", "messgae", {"message"}},
                    TypoCase{"MissingLetter", "comand", {"command"}},
                    TypoCase{"ScheduleWord", "schedle", {"schedule"}},
                    TypoCase{"TakesTheLexiconSpelling", "Calender", {"calendar"}},
                    TypoCase{"TwoWordsWithinOneEditStayAsTyped", "messagez", {"messagez"}},
                    TypoCase{"FourLettersAreNeverCorrected", "evnt", {"evnt"}},
                    TypoCase{"ADigitKeepsTheToken", "meetign2", {"meetign2"}},
                    TypoCase{"ADotKeepsTheToken", "meetign.x", {"meetign.x"}},
                    TypoCase{"ACommonWordIsNoTypo", "shall", {"shall"}},
                    TypoCase{"ALexiconWordStays", "meetings", {"meetings"}}),
    rowName);

TEST_F(QueryAnalysisStart, theTimeIsResolvedOnTheTextWithoutTheAtFilter) {
  const QueryAnalysis analysis = analyze("@pdf yesterday");
  EXPECT_EQ(analysis.explicitFilter, ResourceType::file(FileCategory::pdf));
  EXPECT_EQ(analysis.tokens, Words{"yesterday"});
  EXPECT_EQ(analysis.time, resolver().resolve("yesterday", instant(kNow)));
  ASSERT_TRUE(analysis.time);
  EXPECT_EQ(analysis.delexicalized, "TIME");
}

TEST_F(QueryAnalysisStart, theTimeResolverSeesTheTextBeforeTypoCorrection) {
  const QueryAnalysis analysis = analyze("meetign notes yesterday");
  EXPECT_EQ(analysis.time, resolver().resolve("meetign notes yesterday", instant(kNow)));
}

TEST_F(QueryAnalysisStart, everyOccurrenceOfAConsumedTimeWordIsTime) {
  const QueryAnalysis analysis = analyze("yesterday budget yesterday");
  ASSERT_TRUE(analysis.time);
  EXPECT_EQ(analysis.delexicalized, "TIME budget TIME");
  EXPECT_EQ(analysis.subjectWords, Words{"budget"});
}

struct EntityTokenCase {
  const char* name;
  const char* query;
  Words filenames;
  Words sites;
  Words symbols;
  const char* delexicalized;
  Words subjectWords;
};

class EntityTokens : public AnalyzerTest, public testing::WithParamInterface<EntityTokenCase> {};

TEST_P(EntityTokens, sortsTokensIntoFileNamesSitesAndSymbols) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.filenames, GetParam().filenames);
  EXPECT_EQ(analysis.sites, GetParam().sites);
  EXPECT_EQ(analysis.symbols, GetParam().symbols);
  EXPECT_EQ(analysis.delexicalized, GetParam().delexicalized);
  EXPECT_EQ(analysis.subjectWords, GetParam().subjectWords);
  EXPECT_TRUE(analysis.extraAppWords.empty());
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, EntityTokens,
    testing::Values(
        EntityTokenCase{
            "FileName", "report.pdf", {"report.pdf"}, {}, {}, "FILENAME", {"report", "pdf"}},
        EntityTokenCase{"FileNameLowerCased",
                        "Q3-Report.PDF",
                        {"q3-report.pdf"},
                        {},
                        {},
                        "FILENAME",
                        {"q3", "report", "pdf"}},
        EntityTokenCase{"SiteStaysASubject",
                        "github.com issues",
                        {},
                        {"github.com"},
                        {},
                        "github.com issues",
                        {"github", "com", "issues"}},
        EntityTokenCase{"SymbolKeepsItsCase",
                        "getUserName",
                        {},
                        {},
                        {"getUserName"},
                        "SYMBOL",
                        {"getUserName"}},
        EntityTokenCase{"SymbolTypedTwiceIsListedTwice",
                        "getUserName vs getUserName",
                        {},
                        {},
                        {"getUserName", "getUserName"},
                        "SYMBOL vs SYMBOL",
                        {"getUserName", "vs", "getUserName"}},
        EntityTokenCase{"FileNamePiecesAreNotRepeated",
                        "report.pdf report.pdf",
                        {"report.pdf", "report.pdf"},
                        {},
                        {},
                        "FILENAME",
                        {"report", "pdf"}},
        EntityTokenCase{"PlainWordIsNoSymbol", "Report", {}, {}, {}, "report", {"report"}}),
    rowName);

TEST_F(QueryAnalysisStart, aFileNameIsAWebSiteWhenItsExtensionIsADomain) {
  const QueryAnalysis analysis = analyze("news.ycombinator.com");
  EXPECT_EQ(analysis.sites, Words{"news.ycombinator.com"});
  EXPECT_TRUE(analysis.hasWebWords);
  EXPECT_FALSE(analysis.fileKind);
}

struct FunctionWordCase {
  const char* name;
  const char* word;
  bool functionWord;
};

class FunctionWords : public AnalyzerTest, public testing::WithParamInterface<FunctionWordCase> {};

TEST_P(FunctionWords, includeNearMissesOfLongFunctionWords) {
  const QueryAnalyzer subject =
      analyzer(std::make_shared<FakeAppCatalog>(), std::make_shared<FakePeopleCatalog>());
  EXPECT_EQ(subject.isFunctionWord(GetParam().word), GetParam().functionWord);
}

INSTANTIATE_TEST_SUITE_P(QueryAnalyzer, FunctionWords,
                         testing::Values(FunctionWordCase{"Listed", "the", true},
                                         FunctionWordCase{"ListedLong", "everything", true},
                                         FunctionWordCase{"OneEditFromALongWord", "somthing", true},
                                         FunctionWordCase{"SwappedLetters", "everyhting", true},
                                         FunctionWordCase{"ShortNearMissIsNot", "thiss", false},
                                         FunctionWordCase{"TwoEditsAway", "samethinx", false},
                                         FunctionWordCase{"ContentWord", "spreadsheet", false}),
                         rowName);

TEST(QueryAnalysisApps, derivedApplicationsFollowTheMentionFlags) {
  QueryAnalysis analysis;
  const AppEntry pages = app("Pages", {"pages"});
  const AppEntry slack = app("Slack", {"slack"});
  const AppEntry zoom = app("Zoom", {"zoom"});
  analysis.apps = {
      {zoom, {0, 1}, false, true}, {pages, {2, 3}, true, false}, {slack, {4, 5}, false, false}};
  EXPECT_EQ(analysis.targetApp(), pages);
  EXPECT_EQ(analysis.sourceApp(), slack);
  EXPECT_EQ(analysis.anchorApps(), std::vector<AppEntry>{zoom});

  analysis.apps = {{pages, {2, 3}, true, false}};
  EXPECT_EQ(analysis.targetApp(), pages);
  EXPECT_EQ(analysis.sourceApp(), std::nullopt) << "a target is no source";
  EXPECT_TRUE(analysis.anchorApps().empty());
}

}  // namespace
}  // namespace mivora
