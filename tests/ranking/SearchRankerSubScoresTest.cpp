#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/SearchRanker.h"
#include "platform/Paths.h"
#include "ranking/LexicalRankingSupport.h"

namespace mivora {
namespace {

using namespace lexicalranking;

double textScoreOf(const SearchCandidate& candidate, const SearchIntent& intent,
                   std::vector<std::string>* reasons = nullptr) {
  std::vector<std::string> tags;
  double lexical = 0;
  const double score = lexicalRanker().computeTextScore(candidate, intent, false, tags, lexical);
  if (reasons) *reasons = tags;
  return score;
}

SearchCandidate application(const std::string& title) {
  return SearchCandidate(
      {.id = "app:" + title, .type = SearchCandidateType::application, .title = title});
}

// --- text ---

struct NoKeywordRow {
  const char* name;
  SearchCandidate candidate;
  std::optional<std::string> sourceApplication;
  double expected;
};

class TextScoreWithoutKeywords : public testing::TestWithParam<NoKeywordRow> {};

TEST_P(TextScoreWithoutKeywords, ratesOnlyTheRequestedApplication) {
  const NoKeywordRow& row = GetParam();
  std::vector<std::string> reasons;
  const double score = textScoreOf(
      row.candidate, intentWith({}, {.sourceApplication = row.sourceApplication}), &reasons);
  EXPECT_DOUBLE_EQ(score, row.expected);
  EXPECT_TRUE(reasons.empty());
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, TextScoreWithoutKeywords,
    testing::Values(
        NoKeywordRow{"AnyFileWithAShortTitle", file("/d/a.txt"), std::nullopt, 0.9},
        NoKeywordRow{"FileWhileAnApplicationIsNamed", file("/d/a.txt"), "Safari", 0.9},
        NoKeywordRow{"ApplicationWithoutANamedOne", application("Safari"), std::nullopt, 0.9},
        NoKeywordRow{"TheNamedApplicationIgnoringCase", application("Safari"), "safari", 1.0},
        NoKeywordRow{"AnotherApplication", application("Notes"), "Safari", 0.2},
        NoKeywordRow{"WindowOfTheNamedApplication",
                     SearchCandidate({.id = "w",
                                      .type = SearchCandidateType::window,
                                      .title = "Inbox",
                                      .subtitle = "Mail \u00B7 Desktop 2"}),
                     "Mail", 1.0},
        NoKeywordRow{"WindowNamedByItsOriginApp",
                     SearchCandidate({.id = "w",
                                      .type = SearchCandidateType::window,
                                      .title = "Inbox",
                                      .originApp = "Mail"}),
                     "Mail", 1.0},
        NoKeywordRow{
            "WindowOfAnotherApplication",
            SearchCandidate({.id = "w", .type = SearchCandidateType::window, .title = "Mail"}),
            "Mail", 0.2}),
    rowName);

TEST(SearchRanker, aSecondUnmatchedKeywordScalesTheTextScoreByHalfTheMatchedShare) {
  // 40 characters or more: no short-title bonus; the title holds "budget" but nothing like
  // "zebra".
  const auto candidate = file("/d/budget planning for the whole department.txt");
  const double one = textScoreOf(candidate, intentWith({"budget"}));
  const double two = textScoreOf(candidate, intentWith({"budget", "zebra"}));
  EXPECT_DOUBLE_EQ(one, 0.9);
  EXPECT_NEAR(two, 0.9 * (0.35 + 0.35 * 0.5), 1e-12);
}

TEST(SearchRanker, twoMatchedKeywordsLiftTheTextScore) {
  const auto candidate = file("/d/budget planning for the whole department.txt");
  EXPECT_DOUBLE_EQ(textScoreOf(candidate, intentWith({"budget", "planning"})), 1.0);
}

TEST(SearchRanker, shortTitlesGainUpToTwoHundredths) {
  SearchCandidate::Fields fields = fileFields("/d/x");
  fields.metadata[std::string(MetadataKey::contentMatchScore)] = "0.5";
  fields.title = "";
  EXPECT_NEAR(textScoreOf(SearchCandidate(fields), intentWith({"zzz"})), 0.52, 1e-12);
  fields.title = std::string(20, 'q');
  EXPECT_NEAR(textScoreOf(SearchCandidate(fields), intentWith({"zzz"})), 0.51, 1e-12);
  fields.title = std::string(40, 'q');
  EXPECT_NEAR(textScoreOf(SearchCandidate(fields), intentWith({"zzz"})), 0.5, 1e-12);
}

struct ReasonRow {
  const char* name;
  SearchCandidate::Fields fields;
  std::vector<std::string> keywords;
  std::vector<std::string> expected;
};

class TextScoreReasons : public testing::TestWithParam<ReasonRow> {};

TEST_P(TextScoreReasons, tagsWhatMatched) {
  const ReasonRow& row = GetParam();
  std::vector<std::string> reasons;
  textScoreOf(SearchCandidate(row.fields), intentWith(row.keywords), &reasons);
  EXPECT_EQ(reasons, row.expected);
}

SearchCandidate::Fields withMetadata(SearchCandidate::Fields fields, CandidateMetadata metadata) {
  fields.metadata = std::move(metadata);
  return fields;
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, TextScoreReasons,
    testing::Values(
        ReasonRow{"NameInTitle", fileFields("/d/invoice march.pdf"), {"invoice"}, {"name"}},
        ReasonRow{"ContentOfADocument",
                  withMetadata(fileFields("/d/notes.txt"),
                               {{"contentMatchScore", "0.4"}, {"contentHit", "true"}}),
                  {"quarterly"},
                  {"contents"}},
        ReasonRow{"TextOfAnImage",
                  withMetadata(fileFields("/d/IMG_1.HEIC"),
                               {{"contentMatchScore", "0.4"}, {"contentHit", "true"}}),
                  {"quarterly"},
                  {"text-in-image"}},
        ReasonRow{"WeakContentIsNoReason",
                  withMetadata(fileFields("/d/notes.txt"),
                               {{"contentMatchScore", "0.1"}, {"contentHit", "true"}}),
                  {"quarterly"},
                  {}},
        ReasonRow{"ScoreWithoutAWordInTheTextIsNoReason",
                  withMetadata(fileFields("/d/notes.txt"), {{"contentMatchScore", "0.5"}}),
                  {"quarterly"},
                  {}},
        ReasonRow{"DownloadSource",
                  withMetadata(fileFields("/d/statement.pdf"), {{"service", "Monzo Bank"}}),
                  {"monzo"},
                  {"source"}},
        ReasonRow{"WindowTitle",
                  {.id = "w",
                   .type = SearchCandidateType::window,
                   .title = "Code",
                   .windowTitle = "quarterly"},
                  {"quarterly"},
                  {"window"}},
        ReasonRow{"ClipboardText",
                  {.id = "c",
                   .type = SearchCandidateType::clipboard,
                   .title = "Copied text",
                   .clipboardContent = "quarterly"},
                  {"quarterly"},
                  {"clipboard"}}),
    rowName);

TEST(SearchRanker, meaningLiftsAWeakNameAndSaysSimilar) {
  RankerSemantics semantics{.isEnabled = [] { return true; },
                            .isAvailable = [] { return true; },
                            .similarity = [](std::string_view, std::string_view) { return 0.9; }};
  const SearchRanker ranker(kLauncherRankingWeights, semantics);
  const auto candidate = file("/d/holiday photos from the summer in spain.jpg");
  std::vector<std::string> reasons;
  double lexical = 0;
  const double blended =
      ranker.computeTextScore(candidate, intentWith({"vacation"}), true, reasons, lexical);
  EXPECT_LT(lexical, 0.5);
  EXPECT_DOUBLE_EQ(blended, std::max(0.85 * 0.9, 0.3 * 0.9 + 0.7 * lexical));
  EXPECT_EQ(reasons, std::vector<std::string>{"similar"});
}

// --- time ---

struct TimeRow {
  const char* name;
  std::optional<Date> modifiedAt;
  std::optional<DateInterval> range;
  std::optional<Date> addedAt;
  std::optional<Date> lastUsed;
  double expected;
};

class TimeScore : public testing::TestWithParam<TimeRow> {};

TEST_P(TimeScore, ratesTheDate) {
  const TimeRow& row = GetParam();
  auto fields = fileFields("/d/a.txt");
  fields.modifiedAt = row.modifiedAt;
  if (row.addedAt) fields.metadata["addedAt"] = std::to_string(secondsSince1970(*row.addedAt));
  SearchContext context = contextAt();
  if (row.lastUsed) context.lastUsedDates["/d/a.txt"] = *row.lastUsed;
  EXPECT_DOUBLE_EQ(lexicalRanker().computeTimeScore(
                       SearchCandidate(fields), intentWith({}, {.timeRange = row.range}), context),
                   row.expected);
}

const DateInterval kLastWeek{kNow - 7 * 24h, kNow - 6 * 24h};

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, TimeScore,
    testing::Values(
        TimeRow{"ThirtyMinutesAgo", kNow - 30min, {}, {}, {}, 1.0},
        TimeRow{"FiveHoursAgo", kNow - 5h, {}, {}, {}, 0.85},
        TimeRow{"ThreeDaysAgo", kNow - 72h, {}, {}, {}, 0.7},
        TimeRow{"TwoWeeksAgo", kNow - 14 * 24h, {}, {}, {}, 0.5},
        TimeRow{"FortyFiveDaysAgo", kNow - 45 * 24h, {}, {}, {}, 0.3},
        TimeRow{"TwoHoursAhead", kNow + 2h, {}, {}, {}, 1.0},
        TimeRow{"ThreeDaysAhead", kNow + 72h, {}, {}, {}, 0.95},
        TimeRow{"TwoWeeksAhead", kNow + 14 * 24h, {}, {}, {}, 0.9},
        TimeRow{"TwoMonthsAhead", kNow + 60 * 24h, {}, {}, {}, 0.8},
        TimeRow{"NoDate", {}, {}, {}, {}, 0.5},
        TimeRow{"NewerLastUseCounts", kNow - 45 * 24h, {}, {}, kNow - 10min, 1.0},
        TimeRow{"LastUseInTheFutureIsIgnored", kNow - 45 * 24h, {}, {}, kNow + 10min, 0.3},
        TimeRow{"OlderLastUseIsIgnored", kNow - 5h, {}, {}, kNow - 45 * 24h, 0.85},
        TimeRow{"InsideTheRange", kNow - 7 * 24h + 1h, kLastWeek, {}, {}, 1.0},
        TimeRow{"OnTheRangesEnd", kNow - 6 * 24h, kLastWeek, {}, {}, 1.0},
        TimeRow{"TwoHoursAfterTheRange", kNow - 6 * 24h + 2h, kLastWeek, {}, {}, 0.4},
        TimeRow{"HalfAnHourBeforeTheRange", kNow - 7 * 24h - 30min, kLastWeek, {}, {}, 0.7},
        TimeRow{"FarFromTheRange", kNow - 30min, kLastWeek, {}, {}, 0.1},
        TimeRow{"AddedInsideTheRange", kNow - 30min, kLastWeek, kNow - 7 * 24h + 2h, {}, 1.0},
        TimeRow{"NoDateForARange", {}, kLastWeek, {}, {}, 0.3},
        TimeRow{"LastUseIsNotConsultedForARange",
                kNow - 30min,
                kLastWeek,
                {},
                kNow - 7 * 24h + 1h,
                0.1}),
    rowName);

// --- usage ---

struct UsageRow {
  const char* name;
  std::optional<std::int64_t> count;
  std::optional<Date::duration> sinceLastOpened;
  std::int64_t expectedCount;
  double expectedScore;
};

class UsageScore : public testing::TestWithParam<UsageRow> {};

TEST_P(UsageScore, decaysTheOpenCountByAge) {
  const UsageRow& row = GetParam();
  SearchContext context = contextAt();
  if (row.count) context.usageCounts["/d/a.txt"] = *row.count;
  std::optional<Date> lastOpened;
  if (row.sinceLastOpened)
    lastOpened = context.usageLastOpened["/d/a.txt"] = kNow - *row.sinceLastOpened;
  EXPECT_EQ(SearchRanker::recentUseCount(row.count.value_or(0), lastOpened, kNow),
            row.expectedCount);
  EXPECT_DOUBLE_EQ(lexicalRanker().computeUsageScore(file("/d/a.txt"), context), row.expectedScore);
}

INSTANTIATE_TEST_SUITE_P(SearchRanker, UsageScore,
                         testing::Values(UsageRow{"NeverOpened", {}, {}, 0, 0.1},
                                         UsageRow{"OpenedOnceJustNow", 1, 0s, 1, 0.45},
                                         UsageRow{"EightOpensSixtyDaysAgo", 8, 60 * 24h, 2, 0.65},
                                         UsageRow{"HalfRoundsAwayFromZero", 3, 30 * 24h, 2, 0.65},
                                         UsageRow{"SevenOpensWithoutADate", 7, {}, 7, 0.85},
                                         UsageRow{"TwelveOpensToday", 12, 2h, 12, 1.0},
                                         UsageRow{"OpenedInTheFutureDoesNotGrow", 4, -48h, 4,
                                                  0.65}),
                         rowName);

// --- type ---

struct TypeRow {
  const char* name;
  SearchCandidate::Fields fields;
  std::optional<ResourceType> resource;
  std::vector<std::string> keywords;
  double expected;
};

class TypeScore : public testing::TestWithParam<TypeRow> {};

TEST_P(TypeScore, ratesTheKindAgainstTheRequest) {
  const TypeRow& row = GetParam();
  EXPECT_DOUBLE_EQ(
      lexicalRanker().computeTypeScore(SearchCandidate(row.fields),
                                       intentWith(row.keywords, {.resourceType = row.resource})),
      row.expected);
}

SearchCandidate::Fields folderFields(const std::string& path, const char* isDir) {
  return withMetadata(fileFields(path), {{"isDir", isDir}});
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, TypeScore,
    testing::Values(
        TypeRow{"NoRequestedType", fileFields("/d/a.txt"), {}, {}, 0.7},
        TypeRow{"ApplicationAsked",
                {.id = "a", .type = SearchCandidateType::application, .title = "Mail"},
                ResourceType::application(),
                {},
                1.0},
        TypeRow{"FileWhenApplicationAsked",
                fileFields("/d/a.txt"),
                ResourceType::application(),
                {},
                0.1},
        TypeRow{"WebPageWhenWindowAsked",
                {.id = "p", .type = SearchCandidateType::webPage, .title = "x"},
                ResourceType::window(),
                {},
                1.0},
        TypeRow{"FileWhenWindowAsked", fileFields("/d/a.txt"), ResourceType::window(), {}, 0.05},
        TypeRow{
            "FileWhenClipboardAsked", fileFields("/d/a.txt"), ResourceType::clipboard(), {}, 0.1},
        TypeRow{"AnyFile", fileFields("/d/a.txt"), ResourceType::file(), {}, 1.0},
        TypeRow{"ApplicationWhenFilesAsked",
                {.id = "a", .type = SearchCandidateType::application, .title = "x"},
                ResourceType::file(FileCategory::pdf),
                {},
                0.1},
        TypeRow{"FileWithoutPath",
                {.id = "f", .type = SearchCandidateType::file, .title = "x.pdf"},
                ResourceType::file(FileCategory::pdf),
                {},
                0.6},
        TypeRow{"ExtensionOfTheCategoryIgnoringCase",
                fileFields("/d/report.PDF"),
                ResourceType::file(FileCategory::pdf),
                {},
                1.0},
        TypeRow{"OtherExtension",
                fileFields("/d/report.docx"),
                ResourceType::file(FileCategory::pdf),
                {},
                0.2},
        TypeRow{"FolderMarkedAsFolder",
                folderFields("/nowhere/Reports", "true"),
                ResourceType::file(FileCategory::folder),
                {},
                1.0},
        TypeRow{"FileMarkedAsFileWithoutAskingTheDisk",
                folderFields("/nowhere/Reports", "false"),
                ResourceType::file(FileCategory::folder),
                {},
                0.2},
        TypeRow{"FolderExactlyNamedByTheKeywords", folderFields("/nowhere/Tetris Game", "true"),
                ResourceType::file(FileCategory::code), std::vector<std::string>{"tetris", "game"},
                1.0},
        TypeRow{"FolderNotNamedByTheKeywords", folderFields("/nowhere/Tetris", "true"),
                ResourceType::file(FileCategory::code), std::vector<std::string>{"tetris", "game"},
                0.2},
        TypeRow{"ProjectFolderMarkedAsFolder",
                folderFields("/nowhere/app", "true"),
                ResourceType::file(FileCategory::project),
                {},
                1.0},
        TypeRow{"ProjectBySubtitle",
                [] {
                  auto fields = fileFields("/nowhere/app");
                  fields.subtitle = "Project \u00B7 Swift";
                  return fields;
                }(),
                ResourceType::file(FileCategory::project),
                {},
                1.0},
        TypeRow{"ProjectRequestMetByAPlainFile",
                folderFields("/nowhere/app", "false"),
                ResourceType::file(FileCategory::project),
                {},
                0.2}),
    rowName);

TEST(SearchRanker, folderAndProjectRulesAskTheDiskWithoutAFolderMark) {
  const std::filesystem::path root = paths::home() / "type-score";
  std::filesystem::create_directories(root / "game");
  std::filesystem::create_directories(root / "plain");
  std::ofstream(root / "game" / "Makefile") << "all:\n";
  std::ofstream(root / "notes.txt") << "x";
  const auto asked = [](const std::filesystem::path& path, FileCategory category) {
    return lexicalRanker().computeTypeScore(
        file(path.string()), intentWith({}, {.resourceType = ResourceType::file(category)}));
  };
  EXPECT_DOUBLE_EQ(asked(root / "plain", FileCategory::folder), 1.0);
  EXPECT_DOUBLE_EQ(asked(root / "notes.txt", FileCategory::folder), 0.2);
  EXPECT_DOUBLE_EQ(asked(root / "missing", FileCategory::folder), 0.2);
  EXPECT_DOUBLE_EQ(asked(root / "game", FileCategory::project), 1.0);
  EXPECT_DOUBLE_EQ(asked(root / "plain", FileCategory::project), 0.2);
}

// --- context ---

struct ContextRow {
  const char* name;
  SearchCandidate::Fields fields;
  SearchIntent::Arguments intent;
  std::optional<std::string> frontmostApp;
  std::optional<std::string> workspace;
  double expected;
};

class ContextScore : public testing::TestWithParam<ContextRow> {};

TEST_P(ContextScore, ratesWhereTheCandidateBelongs) {
  const ContextRow& row = GetParam();
  SearchContext context = contextAt();
  context.frontmostAppName = row.frontmostApp;
  context.activeWorkspacePath = row.workspace;
  EXPECT_DOUBLE_EQ(lexicalRanker().computeContextScore(SearchCandidate(row.fields),
                                                       SearchIntent(row.intent), context),
                   row.expected);
}

SearchCandidate::Fields mailApp() {
  return {.id = "app:mail",
          .type = SearchCandidateType::application,
          .title = "Mail",
          .appBundleIdentifier = "org.gnome.Mail"};
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, ContextScore,
    testing::Values(
        ContextRow{"NothingToMatch", fileFields("/home/u/a.txt"), {}, {}, {}, 0.3},
        ContextRow{"InTheHintedFolder",
                   fileFields("/home/u/Downloads/a.txt"),
                   {.folderHint = "downloads"},
                   {},
                   {},
                   0.95},
        ContextRow{"FolderHintEqualToTheFilesOwnName",
                   fileFields("/home/u/Downloads"),
                   {.folderHint = "Downloads"},
                   {},
                   {},
                   0.95},
        ContextRow{"OutsideTheHintedFolder",
                   fileFields("/home/u/a.txt"),
                   {.folderHint = "Downloads"},
                   {},
                   {},
                   0.3},
        ContextRow{"FromTheSourceApplication",
                   [] {
                     auto fields = fileFields("/home/u/a.pdf");
                     fields.originApp = "Firefox";
                     return fields;
                   }(),
                   {.sourceApplication = "firefox"},
                   {},
                   {},
                   1.0},
        ContextRow{"ApplicationWhenItsWindowsWereAsked",
                   mailApp(),
                   {.resourceType = ResourceType::window(), .sourceApplication = "Mail"},
                   {},
                   {},
                   0.4},
        ContextRow{"KeywordInTheDomain",
                   withMetadata(fileFields("/home/u/a.pdf"), {{"domain", "github.com"}}),
                   {.keywords = {"GitHub"}},
                   {},
                   {},
                   0.95},
        ContextRow{"KeywordInTheOriginApp",
                   [] {
                     auto fields = fileFields("/home/u/a.pdf");
                     fields.originApp = "Telegram Desktop";
                     return fields;
                   }(),
                   {.keywords = {"telegram"}},
                   {},
                   {},
                   0.9},
        ContextRow{"TheFrontmostApplication", mailApp(), {}, "mail", {}, 0.85},
        ContextRow{"InsideTheActiveWorkspace",
                   fileFields("/home/u/code/app/main.cpp"),
                   {},
                   {},
                   "/home/u/code/app",
                   0.8},
        ContextRow{"WorkspaceEndingInASlash",
                   fileFields("/home/u/code/app/main.cpp"),
                   {},
                   {},
                   "/home/u/code/app/",
                   0.8},
        ContextRow{"ASiblingFolderIsNotTheWorkspace",
                   fileFields("/home/u/code/app2/main.cpp"),
                   {},
                   {},
                   "/home/u/code/app",
                   0.3}),
    rowName);

// --- coverage and folders ---

struct CoverageRow {
  const char* name;
  std::string pathBelowHome;
  std::vector<std::string> keywords;
  double expected;
};

class Coverage : public testing::TestWithParam<CoverageRow> {};

TEST_P(Coverage, countsKeywordsFoundInTheNameOrPlace) {
  const CoverageRow& row = GetParam();
  const auto candidate = file((paths::home() / row.pathBelowHome).string());
  EXPECT_DOUBLE_EQ(SearchRanker::nameAndPlaceCoverage(candidate, row.keywords), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, Coverage,
    testing::Values(
        CoverageRow{"NoKeywords", "budget.pdf", {}, 0},
        CoverageRow{"OneKeywordIsAWholeNameWord", "Budget-2024.pdf", {"budget"}, 1},
        CoverageRow{"OneKeywordInsideAWordIsNotCovered", "budgetary.pdf", {"budget"}, 0},
        CoverageRow{
            "SeveralKeywordsMayBeInsideWords", "budgets 2024.pdf", {"budget", "zebra"}, 0.5},
        CoverageRow{"SwappedLettersOfALongKeyword", "budget.pdf", {"budegt"}, 1},
        CoverageRow{"ShortKeywordsAreNotForgivenTypos", "memo.pdf", {"mmeo"}, 0},
        CoverageRow{
            "StartOfAFolderWordBelowHome", "Projects/tetris-game/notes.txt", {"proj", "tet"}, 1},
        CoverageRow{"HomeFolderWordsDoNotCount", "notes.txt", {"home"}, 0},
        CoverageRow{"AFolderIsNotItsOwnPlace", "Archive/Projects/", {"proj"}, 0}),
    rowName);

TEST(SearchRanker, isInFolderComparesEveryComponentIgnoringCase) {
  const Url url = Url::fromFilePath("/home/u/Downloads/report.pdf");
  EXPECT_TRUE(SearchRanker::isInFolder(url, "downloads"));
  EXPECT_TRUE(SearchRanker::isInFolder(url, "Report.pdf"));
  EXPECT_TRUE(SearchRanker::isInFolder(url, "/"));
  EXPECT_FALSE(SearchRanker::isInFolder(url, "Down"));
}

}  // namespace
}  // namespace mivora
