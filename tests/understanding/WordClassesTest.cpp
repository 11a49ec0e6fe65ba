#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using testing_support::AnalyzerTest;
using Task = MivoraPlan::Task;
using Words = std::vector<std::string>;

struct TaskCase {
  const char* name;
  const char* query;
  std::optional<Task> task;
};

class TaskVerbs : public AnalyzerTest, public testing::WithParamInterface<TaskCase> {};

TEST_P(TaskVerbs, takeTheVerbOnlyAsFirstOrSecondWord) {
  EXPECT_EQ(analyze(GetParam().query).task, GetParam().task);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, TaskVerbs,
    testing::Values(TaskCase{"VerbFirst", "open chrome", Task::open},
                    TaskCase{"AfterAFunctionWord", "please open chrome", Task::open},
                    TaskCase{"VerbAtPositionThree", "can you please open chrome", std::nullopt},
                    TaskCase{"VerbAfterAContentWord", "budget open", std::nullopt},
                    TaskCase{"VerbAfterTwoContentWords", "budget notes open", std::nullopt},
                    TaskCase{"ApplicationNamedFirst", "chrome open", std::nullopt},
                    TaskCase{"SwitchTo", "switch to slack", Task::switchTo},
                    TaskCase{"SystemVerb", "turn off wifi", Task::system},
                    TaskCase{"CleanUp", "clean up downloads", Task::system},
                    TaskCase{"RecallFromActivity", "remember the budget", Task::mivora},
                    TaskCase{"NoVerb", "budget notes", std::nullopt}),
    rowName);

TEST_F(AnalyzerTest, switchToMakesItsToAFunctionWord) {
  const QueryAnalysis analysis = analyze("switch to the budget");
  EXPECT_EQ(analysis.task, Task::switchTo);
  EXPECT_EQ(analysis.subjectWords, Words{"budget"});
}

struct FolderKindCase {
  const char* name;
  const char* query;
  std::optional<std::string> folder;
  std::optional<FileCategory> fileKind;
  Words kindWords;
};

class FoldersAndKinds : public AnalyzerTest, public testing::WithParamInterface<FolderKindCase> {};

TEST_P(FoldersAndKinds, nameTheFolderAndTheFileKind) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.folder, GetParam().folder);
  EXPECT_EQ(analysis.fileKind, GetParam().fileKind);
  EXPECT_EQ(analysis.kindWords, GetParam().kindWords);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, FoldersAndKinds,
    testing::Values(
        FolderKindCase{
            "FolderAfterPreposition", "pdf in downloads", "Downloads", FileCategory::pdf, {"pdf"}},
        FolderKindCase{"FolderBeforeFolderWord",
                       "desktop folder",
                       "Desktop",
                       FileCategory::folder,
                       {"folder"}},
        FolderKindCase{"OtherFolderAloneIsNoFolder",
                       "desktop wallpapers",
                       std::nullopt,
                       FileCategory::image,
                       {"wallpapers"}},
        FolderKindCase{"DownloadsAlone", "downloads", "Downloads", std::nullopt, {}},
        FolderKindCase{"DownloadsOfAnApplicationAreNoFolder",
                       "downloads from slack",
                       std::nullopt,
                       std::nullopt,
                       {}},
        FolderKindCase{"DownloadsOfABrowserAreTheFolder",
                       "downloads from safari",
                       "Downloads",
                       std::nullopt,
                       {}},
        FolderKindCase{"DownloadWordNamesTheFolder",
                       "show me the pdf i downloaded yesterday",
                       "Downloads",
                       FileCategory::pdf,
                       {"pdf", "downloaded"}},
        FolderKindCase{"DownloadWordOfAnApplication",
                       "zoom downloaded files",
                       std::nullopt,
                       std::nullopt,
                       {"downloaded", "files"}},
        FolderKindCase{"LaterKindWordWins",
                       "screenshot pdf",
                       std::nullopt,
                       FileCategory::pdf,
                       {"screenshot", "pdf"}},
        FolderKindCase{"SeparatorKeepsTheFirstKind",
                       "pdf of screenshots",
                       std::nullopt,
                       FileCategory::pdf,
                       {"pdf", "screenshots"}},
        FolderKindCase{"WithIsASeparator",
                       "pdfs with screenshots",
                       std::nullopt,
                       FileCategory::pdf,
                       {"pdfs", "screenshots"}},
        FolderKindCase{"TwoWordKind",
                       "screen shot of the budget",
                       std::nullopt,
                       FileCategory::screenshot,
                       {"screen"}},
        FolderKindCase{"KeptKindWordNamesNoKind",
                       "the video i watched yesterday",
                       std::nullopt,
                       std::nullopt,
                       {}},
        FolderKindCase{"FileNameKindScreenshotBeforeImage",
                       "notes.png",
                       std::nullopt,
                       FileCategory::screenshot,
                       {}},
        FolderKindCase{
            "FileNameOfADocumentNamesNoKind", "notes.docx", std::nullopt, std::nullopt, {}},
        FolderKindCase{
            "KindWordBeatsFileName", "pdf report.docx", std::nullopt, FileCategory::pdf, {"pdf"}}),
    rowName);

struct FlagCase {
  const char* name;
  const char* query;
  bool hasWebWords = false;
  bool mentionsOwnPerception = false;
  bool mentionsClipboard = false;
  bool mentionsTabs = false;
  bool deixis = false;
  MivoraPlan::Ordering ordering = MivoraPlan::Ordering::relevance;
};

class QueryFlags : public AnalyzerTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(QueryFlags, reflectTheWordsOfTheQuery) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.hasWebWords, GetParam().hasWebWords);
  EXPECT_EQ(analysis.mentionsOwnPerception, GetParam().mentionsOwnPerception);
  EXPECT_EQ(analysis.mentionsClipboard, GetParam().mentionsClipboard);
  EXPECT_EQ(analysis.mentionsTabs, GetParam().mentionsTabs);
  EXPECT_EQ(analysis.deixis, GetParam().deixis);
  EXPECT_EQ(analysis.ordering, GetParam().ordering);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, QueryFlags,
    testing::Values(
        FlagCase{.name = "WebWord", .query = "the article about rust", .hasWebWords = true},
        FlagCase{.name = "SiteIsWeb", .query = "github.com issues", .hasWebWords = true},
        FlagCase{.name = "ReadAfterI",
                 .query = "the article i read about rust",
                 .hasWebWords = true,
                 .mentionsOwnPerception = true},
        FlagCase{.name = "ReadOpeningTheQueryIsNoPerception", .query = "read later budget"},
        FlagCase{.name = "Clipboard",
                 .query = "the link i copied",
                 .hasWebWords = true,
                 .mentionsClipboard = true},
        FlagCase{.name = "Tabs", .query = "safari tabs", .hasWebWords = true, .mentionsTabs = true},
        FlagCase{.name = "PointingAtAKind", .query = "this pdf", .deixis = true},
        FlagCase{.name = "PointingAtAFile", .query = "that file", .deixis = true},
        FlagCase{.name = "PointingAlone", .query = "this"},
        FlagCase{.name = "OrderingWord",
                 .query = "the last file i opened",
                 .ordering = MivoraPlan::Ordering::newest},
        FlagCase{.name = "NewestKind",
                 .query = "newest spreadsheets",
                 .ordering = MivoraPlan::Ordering::newest},
        // "recently" is a time expression, which takes it before the ordering stage.
        FlagCase{.name = "TimeWordIsNoOrdering", .query = "recently used spreadsheets"}),
    rowName);

struct QuantityCase {
  const char* name;
  const char* query;
  std::optional<int> quantity;
  Words subjectWords;
};

class Quantities : public AnalyzerTest, public testing::WithParamInterface<QuantityCase> {};

TEST_P(Quantities, takeTheFirstCountFromOneToTwoHundred) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.quantity, GetParam().quantity);
  EXPECT_EQ(analysis.subjectWords, GetParam().subjectWords);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, Quantities,
    testing::Values(QuantityCase{"Three", "3 pdfs", 3, {"3"}},
                    QuantityCase{"One", "1 budget", 1, {"1", "budget"}},
                    QuantityCase{"TwoHundred", "200 pdfs", 200, {"200"}},
                    QuantityCase{"TooMany", "250 pdfs", std::nullopt, {"250"}},
                    QuantityCase{"Zero", "0 pdfs", std::nullopt, {"0"}},
                    QuantityCase{"Signed", "+7 pdfs", 7, {"7"}},
                    QuantityCase{"FirstInRange", "250 budgets 12", 12, {"250", "budgets", "12"}},
                    QuantityCase{"HugeNumber",
                                 "99999999999999999999999 pdfs",
                                 std::nullopt,
                                 {"99999999999999999999999"}},
                    QuantityCase{"DigitsWithLetters", "3x pdfs", std::nullopt, {"3x"}}),
    rowName);

struct SubjectCase {
  const char* name;
  const char* query;
  Words subjectWords;
  std::set<std::string> grammarWords;
};

class SubjectWords : public AnalyzerTest, public testing::WithParamInterface<SubjectCase> {};

TEST_P(SubjectWords, keepTheSearchWordsAndMarkTheGrammaticalOnes) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.subjectWords, GetParam().subjectWords);
  EXPECT_EQ(analysis.grammarWords, GetParam().grammarWords);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, SubjectWords,
    testing::Values(
        SubjectCase{"ActivityWordAfterI", "what did I edit", {"edit"}, {"edit"}},
        SubjectCase{"CodeWordAfterACue",
                    "where is the function that parses dates",
                    {"function", "parses", "dates"},
                    {"function"}},
        SubjectCase{
            "CodeWordAfterAKindWord", "python script imports", {"python", "imports"}, {"imports"}},
        SubjectCase{"KindContextWordIsGrammar", "budget format", {"budget", "format"}, {"format"}},
        SubjectCase{"OnlyGrammarLeftFirstActivityWord", "edited yesterday", {"edited"}, {"edited"}},
        SubjectCase{"ContentLeftFirstActivityWord", "edited budget", {"edited", "budget"}, {}},
        SubjectCase{
            "RequestAndFunctionWordsAreNoSubjects", "find me the budget please", {"budget"}, {}},
        SubjectCase{"SingleLetterIsDropped", "x budget", {"budget"}, {}},
        SubjectCase{"LetterWithSignsStaysWhole", "c++ reference", {"c++", "reference"}, {}},
        SubjectCase{"LetterWithASharpStaysWhole", "C# tutorial", {"c#", "tutorial"}, {}},
        SubjectCase{"PiecesAreNotRepeated", "budget-notes budget", {"budget", "notes"}, {}}),
    rowName);

TEST_F(AnalyzerTest, delexicalisedTextCollapsesARunOfOnePlaceholder) {
  EXPECT_EQ(analyze("files from 3 days ago").delexicalized, "files from TIME");
  EXPECT_EQ(analyze("from anna smith", {"Anna Smith"}).delexicalized, "from PERSON");
  EXPECT_EQ(analyze("report.pdf notes.txt in pages").delexicalized, "FILENAME in APP");
}

}  // namespace
}  // namespace mivora
