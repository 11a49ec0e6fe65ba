#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "NamedRows.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/ranking/HybridRanker.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeEmbeddingProvider.h"
#include "ranking/ShapingTestSupport.h"

namespace mivora {
namespace {

using shaping_test::fileAt;
using shaping_test::folderAt;
using shaping_test::intentWith;
using shaping_test::ofType;
using namespace std::chrono_literals;

const Date kNow = Date{} + 500'000h;

SearchContext contextAt(Date now) { return SearchContext{.referenceDate = now}; }

// No on-device meaning unless a test gives one; the Linux matcher has no embeddings.
class HybridRankerTest : public testing::Test {
 protected:
  // A ranker that weighs only one signal, so `blend` returns that signal.
  static HybridRanker only(double HybridRankingWeights::*signal) {
    HybridRankingWeights weights;
    weights.*signal = 1;
    return HybridRanker(weights);
  }
};

TEST_F(HybridRankerTest, neutralSignalsBlendToTheirWeightedMean) {
  const SearchCandidate notes = ofType(SearchCandidateType::application, "Notes", 0.5);
  const SearchIntent intent = intentWith({.rawQuery = "calendar"});
  const HybridRanker standard;
  EXPECT_NEAR(standard.blend(notes, std::nullopt, intent, contextAt(kNow), "calendar"), 0.475,
              1e-12);

  const SearchIntent folderRequest =
      intentWith({.objectType = SearchObjectType::folder, .rawQuery = "calendar"});
  EXPECT_DOUBLE_EQ(
      standard.blend(notes, std::nullopt, folderRequest, contextAt(kNow), "calendar"), 0.0)
      << "0.475 - 0.5, clamped";
}

TEST_F(HybridRankerTest, exactNamesAndFolderRequestsAddTheirAdjustments) {
  const HybridRanker ranker;
  const SearchIntent none = intentWith({});
  EXPECT_DOUBLE_EQ(
      ranker.blend(folderAt("/h/Invoices"), std::nullopt, none, contextAt(kNow), "invoices folder"),
      1.0);
  EXPECT_NEAR(ranker.blend(fileAt("/h/report.pdf"), std::nullopt, none, contextAt(kNow), "Report"),
              0.55 + 0.35, 1e-12)
      << "the bare title equals the query: file-name score 1 and 0.35 added";
  EXPECT_NEAR(
      ranker.blend(fileAt("/h/report.pdf"), std::nullopt, none, contextAt(kNow), "report folder"),
      std::max(0.0, 0.55 + 0.35 - 0.5), 1e-12)
      << "a file whose name is asked for as a folder gets both adjustments";
}

TEST_F(HybridRankerTest, onlyTheProportionsOfTheWeightsMatter) {
  HybridRankingWeights doubled = HybridRanker::kDefaultWeights;
  for (double HybridRankingWeights::*field :
       {&HybridRankingWeights::lexical, &HybridRankingWeights::filename,
        &HybridRankingWeights::temporal, &HybridRankingWeights::sourceMatch,
        &HybridRankingWeights::projectAffinity, &HybridRankingWeights::appleIntelligence,
        &HybridRankingWeights::vizaRelevance}) {
    doubled.*field *= 2;
  }
  const SearchCandidate report = fileAt("/h/report.pdf", 0.3);
  const SearchIntent intent = intentWith({.keywords = {"report"}});
  EXPECT_NEAR(HybridRanker(doubled).blend(report, 0.8, intent, contextAt(kNow), "reprt"),
              HybridRanker().blend(report, 0.8, intent, contextAt(kNow), "reprt"), 1e-12);

  const HybridRanker zero(HybridRankingWeights{});
  EXPECT_DOUBLE_EQ(zero.blend(report, 0.8, intent, contextAt(kNow), "report"), 0.35);
  EXPECT_DOUBLE_EQ(zero.blend(report, 0.8, intent, contextAt(kNow), "reprt"), 0.0);
  EXPECT_DOUBLE_EQ(
      zero.blend(SearchCandidate({.id = "untitled"}), 0.8, intentWith({}), contextAt(kNow), ""),
      0.0)
      << "an empty query names nothing exactly";
}

struct TimeCase {
  const char* name;
  std::optional<std::chrono::hours> modifiedBeforeNow;
  std::optional<std::chrono::hours> rangeEndBeforeDate;  // a one-hour range
  std::optional<std::chrono::hours> rangeStartAfterDate;
  std::optional<std::chrono::hours> lastUsedBeforeNow;
  double expected;
};

class HybridTimeScore : public HybridRankerTest, public testing::WithParamInterface<TimeCase> {};

TEST_P(HybridTimeScore, ratesTheCandidatesDate) {
  const TimeCase& row = GetParam();
  SearchCandidate::Fields fields{.id = "/h/a.txt", .title = "a.txt"};
  if (row.modifiedBeforeNow) fields.modifiedAt = kNow - *row.modifiedBeforeNow;
  const SearchCandidate candidate(fields);
  SearchIntent::Arguments arguments;
  const Date date = fields.modifiedAt.value_or(kNow);
  if (row.rangeEndBeforeDate) {
    arguments.timeRange =
        DateInterval{date - *row.rangeEndBeforeDate - 1h, date - *row.rangeEndBeforeDate};
  }
  if (row.rangeStartAfterDate) {
    arguments.timeRange =
        DateInterval{date + *row.rangeStartAfterDate, date + *row.rangeStartAfterDate + 1h};
  }
  SearchContext context = contextAt(kNow);
  if (row.lastUsedBeforeNow) context.lastUsedDates["/h/a.txt"] = kNow - *row.lastUsedBeforeNow;

  EXPECT_NEAR(only(&HybridRankingWeights::temporal)
                  .blend(candidate, std::nullopt, intentWith(std::move(arguments)), context, "zzz"),
              row.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    HybridRanker, HybridTimeScore,
    testing::Values(TimeCase{"undated", {}, {}, {}, {}, 0.4},
                    TimeCase{"aMonthOld", 720h, {}, {}, {}, 0.5},
                    TimeCase{"twoMonthsOldRaisedToTheFloor", 1440h, {}, {}, {}, 0.45},
                    TimeCase{"futureCountsAsNow", -5h, {}, {}, {}, 1.0},
                    TimeCase{"halfADayAfterTheRange", 10h, 12h, {}, {}, 0.675},
                    TimeCase{"twoDaysAfterTheRange", 10h, 48h, {}, {}, 1.0 / 3},
                    TimeCase{"aDayBeforeTheRange", 10h, {}, 24h, {}, 0.45},
                    // The score steps up just beyond a day: the far-range formula starts at 0.5.
                    TimeCase{"justOverADayBeforeTheRange", 10h, {}, 25h, {}, 1 / (25.0 / 24 + 1)},
                    TimeCase{"farFromTheRangeKeepsAFloor", 10h, {}, 200'000h, {}, 0.01},
                    TimeCase{"newerLastUseReplacesTheDate", 1440h, {}, {}, 720h, 0.5},
                    TimeCase{"lastUseInTheFutureIgnored", 1440h, {}, {}, -1h, 0.45},
                    TimeCase{"olderLastUseIgnored", 720h, {}, {}, 1440h, 0.5},
                    TimeCase{"lastUseDatesAnUndatedCandidate", {}, {}, {}, 720h, 0.5},
                    TimeCase{"lastUseIgnoredWithATimeRange", 10h, 12h, {}, 1h, 0.675}),
    rowName);

TEST_F(HybridRankerTest, aRangeContainingTheDateScoresFully) {
  const SearchCandidate candidate({.id = "a", .title = "a", .modifiedAt = kNow - 3h});
  const SearchIntent intent = intentWith({.timeRange = DateInterval{kNow - 3h, kNow - 1h}});
  EXPECT_DOUBLE_EQ(only(&HybridRankingWeights::temporal)
                       .blend(candidate, std::nullopt, intent, contextAt(kNow), "zzz"),
                   1.0)
      << "the range's start is included";
}

TEST_F(HybridRankerTest, theSourceScoreLooksForTheRequestedApplication) {
  const HybridRanker ranker = only(&HybridRankingWeights::sourceMatch);
  const SearchIntent safari = intentWith({.sourceApplication = "Safari"});
  const auto score = [&](const SearchCandidate& candidate, const SearchIntent& intent) {
    return ranker.blend(candidate, std::nullopt, intent, contextAt(kNow), "zzz");
  };
  EXPECT_DOUBLE_EQ(score(SearchCandidate({.id = "p",
                                          .type = SearchCandidateType::webPage,
                                          .title = "p",
                                          .appBundleIdentifier = "com.apple.Safari"}),
                         safari),
                   1.0);
  EXPECT_DOUBLE_EQ(score(SearchCandidate({.id = "w",
                                          .type = SearchCandidateType::window,
                                          .title = "w",
                                          .subtitle = "Opened in Safari"}),
                         safari),
                   0.9);
  EXPECT_DOUBLE_EQ(score(fileAt("/Users/ana/Downloads/Safari Downloads/x.zip"), safari), 1.0);
  EXPECT_DOUBLE_EQ(score(fileAt("/h/x.zip"), safari), 0.0);
  EXPECT_DOUBLE_EQ(score(fileAt("/h/x.zip"), intentWith({})), 0.5);
}

TEST_F(HybridRankerTest, theProjectScoreFollowsProjectWordsAndMembership) {
  const HybridRanker ranker = only(&HybridRankingWeights::projectAffinity);
  SearchCandidate inProject = fileAt("/Users/ana/Games/tetris/main.c");
  inProject.metadata()["projectRoot"] = "/Users/ana/Games/tetris";
  const SearchCandidate underSrc = fileAt("/Users/ana/src/tool/main.c");
  const SearchCandidate download = fileAt("/Users/ana/Downloads/tetris.zip");
  const SearchCandidate app = ofType(SearchCandidateType::application, "Tetris");
  const auto score = [&](const SearchCandidate& candidate, const char* query) {
    return ranker.blend(candidate, std::nullopt, intentWith({}), contextAt(kNow), query);
  };
  EXPECT_DOUBLE_EQ(score(inProject, "open my tetris project"), 1.0);
  EXPECT_DOUBLE_EQ(score(underSrc, "tetris repo"), 1.0);
  EXPECT_DOUBLE_EQ(score(download, "open my tetris project"), 0.1);
  EXPECT_DOUBLE_EQ(score(app, "open my tetris project"), 0.1);
  EXPECT_DOUBLE_EQ(score(inProject, "open my tetris"), 0.8);
  EXPECT_DOUBLE_EQ(score(download, "open my tetris"), 0.4);
  EXPECT_DOUBLE_EQ(score(app, "open my tetris"), 0.4);
  EXPECT_DOUBLE_EQ(score(download, "tetris report"), 0.4) << "project words are whole words";
  EXPECT_DOUBLE_EQ(score(download, "my repos"), 0.1);
}

TEST_F(HybridRankerTest, theFileNameScoreCountsKeywordsFoundAnywhere) {
  const HybridRanker ranker = only(&HybridRankingWeights::filename);
  const SearchCandidate sheet(
      {.id = "/h/Q3 numbers.xlsx", .title = "Q3 numbers.xlsx", .subtitle = "Finance"});
  const auto score = [&](std::vector<std::string> keywords, const char* query) {
    return ranker.blend(sheet, std::nullopt, intentWith({.keywords = std::move(keywords)}),
                        contextAt(kNow), query);
  };
  EXPECT_DOUBLE_EQ(score({}, "zebra"), 0.5) << "no keywords";
  EXPECT_DOUBLE_EQ(score({"Finance", "numbers"}, "finance numbers"), 1.0);
  EXPECT_DOUBLE_EQ(score({"finance", "zebra"}, "finance zebra"), 0.5);
}

TEST_F(HybridRankerTest, theOnDeviceScoreFallsBackToTheLexicalScore) {
  const HybridRanker ranker = only(&HybridRankingWeights::appleIntelligence);
  const SearchCandidate notes = ofType(SearchCandidateType::application, "Notes", 0.3);
  const SearchIntent intent = intentWith({});
  EXPECT_DOUBLE_EQ(ranker.blend(notes, std::nullopt, intent, contextAt(kNow), "zzz"), 0.3);
  EXPECT_DOUBLE_EQ(ranker.blend(notes, std::nullopt, intent, contextAt(kNow), "zzz", 0.7), 0.7);
  EXPECT_EQ(ranker.appleIntelligenceScore(notes, intent, "zzz"), std::nullopt);

  const HybridRanker model = only(&HybridRankingWeights::vizaRelevance);
  EXPECT_DOUBLE_EQ(model.blend(notes, std::nullopt, intent, contextAt(kNow), "zzz"), 0.3);
  EXPECT_DOUBLE_EQ(model.blend(notes, 0.9, intent, contextAt(kNow), "zzz"), 0.9);
}

TEST_F(HybridRankerTest, theOnDeviceScoreComparesFoldersByName) {
  const auto settings = settingsWith({{"ai_apple_intelligence_enabled", true}});
  auto matcher = std::make_shared<AppleSemanticMatcher>(std::make_shared<FakeEmbeddingProvider>());
  const HybridRanker ranker(
      HybridRanker::kDefaultWeights,
      {.isEnabled = [settings] { return settings->appleIntelligenceEnabled(); },
       .matcher = [&matcher]() -> std::shared_ptr<const AppleSemanticMatcher> { return matcher; }});
  const SearchIntent none = intentWith({});

  EXPECT_EQ(ranker.appleIntelligenceScore(folderAt("/h/Invoices"), none, "invoices folder"), 1.0);
  const SearchCandidate notes = fileAt("/h/Work/meeting notes.txt");
  EXPECT_EQ(ranker.appleIntelligenceScore(notes, none, "weekly meeting"),
            matcher->similarity("weekly meeting", "meeting notes.txt Work"));

  matcher = std::make_shared<AppleSemanticMatcher>(
      std::make_shared<FakeEmbeddingProvider>(/*sentences=*/false, /*words=*/true));
  EXPECT_EQ(ranker.appleIntelligenceScore(notes, none, "weekly meeting"), std::nullopt);
}

struct TargetCase {
  const char* name;
  SearchCandidate candidate;
  const char* target;
};

class HybridAppleTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(HybridAppleTarget, joinsTheDescriptiveFields) {
  EXPECT_EQ(HybridRanker::appleTarget(GetParam().candidate), GetParam().target);
}

SearchCandidate describedFolder() {
  SearchCandidate folder = folderAt("/Users/ana/Code/tetris");
  folder.metadata()["description"] = "falling blocks";
  return folder;
}

INSTANTIATE_TEST_SUITE_P(
    HybridRanker, HybridAppleTarget,
    testing::Values(
        TargetCase{"titleAlone", ofType(SearchCandidateType::application, "Safari"), "Safari"},
        TargetCase{"subtitleAndParent",
                   SearchCandidate({.id = "x",
                                    .title = "x.txt",
                                    .subtitle = "notes",
                                    .path = Url::fromFilePath("/Users/ana/Work/x.txt")}),
                   "x.txt notes Work"},
        TargetCase{"noParentAtTheRoot", fileAt("/a.txt"), "a.txt"},
        TargetCase{"folderWithDescription", describedFolder(),
                   "tetris Code falling blocks folder directory container"}),
    rowName);

struct FolderIntentCase {
  const char* name;
  const char* lowerQuery;
  bool folderRequest;
};

class HybridFolderIntent : public testing::TestWithParam<FolderIntentCase> {};

TEST_P(HybridFolderIntent, recognisesFolderWords) {
  EXPECT_EQ(HybridRanker::isFolderIntent(intentWith({}), GetParam().lowerQuery),
            GetParam().folderRequest);
}

INSTANTIATE_TEST_SUITE_P(
    HybridRanker, HybridFolderIntent,
    testing::Values(FolderIntentCase{"trailingFolder", "invoices folder", true},
                    FolderIntentCase{"leadingDirectory", "directory taxes", true},
                    FolderIntentCase{"innerDir", "my dir stuff", true},
                    FolderIntentCase{"theWordAlone", "folder", false},
                    FolderIntentCase{"plural", "my folders", false},
                    FolderIntentCase{"insideAWord", "redirect notes", false}),
    rowName);

TEST(HybridRankerQuery, theActiveQueryFallsBackToTheIntent) {
  EXPECT_EQ(HybridRanker::activeQuery("typed", intentWith({.rawQuery = "raw"})), "typed");
  EXPECT_EQ(HybridRanker::activeQuery("", intentWith({.keywords = {"a", "b"}, .rawQuery = "raw"})),
            "raw");
  EXPECT_EQ(HybridRanker::activeQuery(std::nullopt, intentWith({.keywords = {"a", "b"}})), "a b");
  EXPECT_TRUE(HybridRanker::isFolderIntent(
      intentWith({.resourceType = ResourceType::file(FileCategory::folder)}), "x"));
}

}  // namespace
}  // namespace mivora
