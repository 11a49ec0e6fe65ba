#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/CharactersCut.h"
#include "core/ranking/SearchRanker.h"
#include "ranking/LexicalRankingSupport.h"

namespace mivora {
namespace {

using namespace lexicalranking;

SearchCandidate withScore(SearchCandidate::Fields fields, double score) {
  fields.localScore = score;
  return SearchCandidate(std::move(fields));
}

SearchCandidate calculation(double score) {
  return withScore({.id = "calc",
                    .type = SearchCandidateType::calculation,
                    .title = "2+2 = 4",
                    .metadata = {{"calculationResult", "4"}}},
                   score);
}

std::optional<SearchCandidate> rankedOne(const SearchCandidate& candidate,
                                         const SearchIntent& intent,
                                         const SearchContext& context = contextAt()) {
  auto ranked = lexicalRanker().rank({candidate}, intent, context, false);
  if (ranked.empty()) return std::nullopt;
  return ranked.front();
}

// --- weights ---

struct WeightsRow {
  const char* name;
  std::vector<std::string> keywords;
  std::optional<DateInterval> range;
  RankingWeights expected;
};

class RankWeights : public testing::TestWithParam<WeightsRow> {};

TEST_P(RankWeights, keywordsWithoutATimeRangeLetTheTextLead) {
  const WeightsRow& row = GetParam();
  const SearchRanker ranker = lexicalRanker();
  const SearchIntent intent = intentWith(row.keywords, {.timeRange = row.range});
  const SearchContext context = contextAt();
  const auto candidate = file("/d/quarterly report.pdf", kNow - 2h);
  std::vector<std::string> reasons;
  double lexical = 0;
  const RankingWeights& w = row.expected;
  const double expected =
      w.textWeight * ranker.computeTextScore(candidate, intent, false, reasons, lexical) +
      w.timeWeight * ranker.computeTimeScore(candidate, intent, context) +
      w.typeWeight * ranker.computeTypeScore(candidate, intent) +
      w.contextWeight * ranker.computeContextScore(candidate, intent, context) +
      w.usageWeight * ranker.computeUsageScore(candidate, context) +
      0.06 * SearchRanker::nameAndPlaceCoverage(candidate, row.keywords);
  const auto ranked = ranker.rank({candidate}, intent, context, false);
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_NEAR(ranked[0].localScore(), expected, 1e-12);
}

const DateInterval kToday{kNow - 12h, kNow};

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, RankWeights,
    testing::Values(WeightsRow{"KeywordsAlone", {"quarterly"}, {}, kTextLedRankingWeights},
                    WeightsRow{
                        "KeywordsAndATimeRange", {"quarterly"}, kToday, kLauncherRankingWeights},
                    WeightsRow{"NeitherKeywordsNorRange", {}, {}, kLauncherRankingWeights},
                    WeightsRow{"ATimeRangeAlone", {}, kToday, kLauncherRankingWeights}),
    rowName);

TEST(SearchRanker, keepsTheWeightsItWasMadeWith) {
  EXPECT_EQ(SearchRanker(kLauncherRankingWeights, noSemantics()).weights(),
            kLauncherRankingWeights);
}

// --- reasons ---

TEST(SearchRanker, whyListsExactNameThenPickedBeforeThenName) {
  SearchContext context = contextAt();
  context.queryAffinity["/d/Tetris Game.pdf"] = 0.5;
  const auto ranked =
      rankedOne(file("/d/Tetris Game.pdf"), intentWith({"tetris", "game"}), context);
  ASSERT_TRUE(ranked);
  EXPECT_EQ(whyOf(*ranked), "exact-name|picked-before|name");
}

TEST(SearchRanker, whyPutsAnchorEvidenceBetweenExactNameAndPickedBefore) {
  SearchContext context = contextAt();
  context.queryAffinity["/d/Tetris Game.pdf"] = 0.5;
  context.mivoraAnchor = kNow - 1h;
  context.usageCounts["/d/Tetris Game.pdf"] = 5;
  const auto ranked = rankedOne(file("/d/Tetris Game.pdf", kNow - 1h + 20min),
                                intentWith({"tetris", "game"}, {.timeRange = kToday}), context);
  ASSERT_TRUE(ranked);
  EXPECT_EQ(whyOf(*ranked), "exact-name|modified-near-selection|picked-before|name|date|frequent");
}

TEST(SearchRanker, smallAffinityAddsScoreButNoReason) {
  SearchContext context = contextAt();
  const auto plain = rankedOne(file("/d/budget.pdf"), intentWith({"budget"}), context);
  context.queryAffinity["/d/budget.pdf"] = 0.2;
  const auto remembered = rankedOne(file("/d/budget.pdf"), intentWith({"budget"}), context);
  ASSERT_TRUE(plain && remembered);
  EXPECT_EQ(whyOf(*remembered), "name");
  EXPECT_GT(remembered->localScore(), plain->localScore());
}

TEST(SearchRanker, emptyReasonsKeepTheEarlierWhy) {
  auto fields = fileFields("/d/a.txt");
  fields.metadata["why"] = "browser-visit";
  const auto ranked = rankedOne(SearchCandidate(fields), intentWith({}));
  ASSERT_TRUE(ranked);
  EXPECT_EQ(whyOf(*ranked), "browser-visit");
}

// --- keep or drop ---

struct DropRow {
  const char* name;
  SearchCandidate candidate;
  std::vector<std::string> keywords;
  double affinity;
  bool retained;
};

class DropRule : public testing::TestWithParam<DropRow> {};

TEST_P(DropRule, keywordSearchesKeepOnlyCandidatesWithEvidence) {
  const DropRow& row = GetParam();
  SearchContext context = contextAt();
  if (row.affinity != 0) context.queryAffinity[row.candidate.id()] = row.affinity;
  EXPECT_EQ(rankedOne(row.candidate, intentWith(row.keywords), context).has_value(), row.retained);
}

SearchCandidate withContentScore(const char* score) {
  auto fields = fileFields("/d/zzzz.txt");
  fields.metadata["contentMatchScore"] = score;
  return SearchCandidate(fields);
}

SearchCandidate app(const char* title) {
  return SearchCandidate({.id = std::string("app:") + title,
                          .type = SearchCandidateType::application,
                          .title = title});
}

// An event whose id, title and text hold none of the calendar's own words.
SearchCandidate dentist() {
  return SearchCandidate({.id = "event::A1B2::1797000000",
                          .type = SearchCandidateType::calendarEvent,
                          .title = "Dentist",
                          .subtitle = "Tomorrow, 9:30\u201310:15 \u00B7 Personal",
                          .metadata = {{"localSearchText", "Dentist Dr Hale"}},
                          .originApp = "Calendar"});
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, DropRule,
    testing::Values(DropRow{"MatchingName", file("/d/invoice.pdf"), {"invoice"}, 0, true},
                    DropRow{"NoMatchAtAll", file("/d/zzzz.txt"), {"invoice"}, 0, false},
                    DropRow{"NoKeywordsKeepsEverything", file("/d/zzzz.txt"), {}, 0, true},
                    DropRow{"ContentEvidence", withContentScore("0.01"), {"invoice"}, 0, true},
                    DropRow{
                        "UnreadableContentScore", withContentScore("high"), {"invoice"}, 0, false},
                    DropRow{"RememberedChoice", file("/d/zzzz.txt"), {"invoice"}, 0.01, true},
                    DropRow{"MatchingApplication", app("Calendar"), {"calendar"}, 0, true},
                    DropRow{"UnrelatedApplication", app("Zzz"), {"invoice"}, 0, false},
                    // The calendar source's own words never drop its rows; other words count.
                    DropRow{"CalendarRowForTheNextAppointment", dentist(), {"next", "appointment"},
                            0, true},
                    DropRow{"CalendarRowForUpcomingEvents", dentist(), {"upcoming", "events"}, 0,
                            true},
                    DropRow{"CalendarRowForMyMeetings", dentist(), {"meetings"}, 0, true},
                    DropRow{"CalendarRowNamedBesideNext", dentist(), {"next", "dentist"}, 0, true},
                    DropRow{"CalendarRowWithAnUnmatchedWord", dentist(), {"next", "yoga"}, 0,
                            false},
                    DropRow{"FileForUpcomingEvents", file("/d/zzzz.txt"), {"upcoming", "events"},
                            0, false}),
    rowName);

// --- a dated request without words ("yesterday") ---

struct DatedRow {
  const char* name;
  SearchCandidate candidate;
  std::optional<Date> openedFromHere;  // the launcher's last opening of the candidate
  double affinity;
  bool retained;
};

class DatedWithoutWords : public testing::TestWithParam<DatedRow> {};

const DateInterval kYesterday{kNow - 36h, kNow - 12h};

TEST_P(DatedWithoutWords, keepsOnlyWhatHasADateInTheRange) {
  const DatedRow& row = GetParam();
  SearchContext context = contextAt();
  if (row.openedFromHere) context.usageLastOpened[row.candidate.id()] = *row.openedFromHere;
  if (row.affinity != 0) context.queryAffinity[row.candidate.id()] = row.affinity;
  const SearchIntent intent =
      intentWith({}, {.timeRange = kYesterday, .rawQuery = "yesterday"});
  EXPECT_EQ(rankedOne(row.candidate, intent, context).has_value(), row.retained);
}

SearchCandidate appWith(SearchCandidate::Fields fields) {
  fields.id = "app:Firefox";
  fields.type = SearchCandidateType::application;
  fields.title = "Firefox";
  return SearchCandidate(std::move(fields));
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, DatedWithoutWords,
    testing::Values(
        DatedRow{"InstalledApplication", app("Firefox"), std::nullopt, 0, false},
        DatedRow{"ApplicationOpenedBeforeTheRange", app("Firefox"), kNow - 72h, 0, false},
        DatedRow{"ApplicationOpenedFromHereInTheRange", app("Firefox"), kNow - 20h, 0, true},
        DatedRow{"ApplicationWithItsOwnDateInTheRange",
                 appWith({.lastOpenedAt = kNow - 20h}), std::nullopt, 0, true},
        DatedRow{"ApplicationChosenForTheseWordsBefore", app("Firefox"), std::nullopt, 0.5, true},
        DatedRow{"FileWithoutADate", file("/d/zzzz.txt"), std::nullopt, 0, true}),
    rowName);

TEST(SearchRanker, anchorEvidenceSavesACandidateWithoutAMatch) {
  SearchContext context = contextAt();
  context.mivoraAnchor = kNow - 1h;
  const auto near =
      rankedOne(file("/d/zzzz.txt", kNow - 1h + 5min), intentWith({"invoice"}), context);
  const auto far = rankedOne(file("/d/zzzz.txt", kNow - 5h), intentWith({"invoice"}), context);
  ASSERT_TRUE(near);
  EXPECT_EQ(whyOf(*near), "modified-near-selection");
  EXPECT_FALSE(far);
}

TEST(SearchRanker, candidateOutsideTheHintedFolderScoresZero) {
  const auto outside = file("/home/u/Desktop/invoice.pdf");
  EXPECT_FALSE(rankedOne(outside, intentWith({"invoice"}, {.folderHint = "Downloads"})));
  const auto kept = rankedOne(outside, intentWith({}, {.folderHint = "Downloads"}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->localScore(), 0);
}

// --- order ---

TEST(SearchRanker, newerScreenshotRanksFirst) {
  const auto older = file("/home/u/Desktop/Screenshot 2023-10-01.png", kNow - 40 * 24h);
  const auto newer = file("/home/u/Desktop/Screenshot 2023-11-14.png", kNow - 10min);
  const auto ranked = lexicalRanker().rank(
      {older, newer},
      intentWith({}, {.resourceType = ResourceType::file(FileCategory::screenshot)}), contextAt(),
      false);
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{newer.id(), older.id()}));
}

TEST(SearchRanker, closerNameRanksFirst) {
  const auto loose = file("/d/annual budget planning notes.txt");
  const auto exact = file("/d/budget.xlsx");
  const auto ranked =
      lexicalRanker().rank({loose, exact}, intentWith({"budget"}), contextAt(), false);
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{exact.id(), loose.id()}));
}

// Each candidate's name is matched against the whole request and against each of its words:
// every word and every name is made ready for matching once, so three hundred more words cost
// their own characters, not theirs times the candidates'.
TEST(SearchRanker, manyKeywordsAndTheNamesTheyAreMatchedAgainstAreEachPreparedOnce) {
  std::vector<SearchCandidate> candidates;
  for (int i = 0; i < 50; ++i) {
    candidates.push_back(file("/d/quarterly budget report " + std::to_string(i) + ".txt"));
  }
  constexpr std::size_t kManyWords = 400;
  constexpr std::size_t kFewerWords = 100;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < kManyWords; ++i) words.push_back("zqv" + std::to_string(i));
  const auto workOf = [&](std::size_t count) {
    const SearchIntent intent = intentWith({words.begin(), words.begin() + count});
    const std::uint64_t before = bytesCutIntoCharacters();
    lexicalRanker().rank(candidates, intent, contextAt(), false);
    return bytesCutIntoCharacters() - before;
  };
  const std::uint64_t many = workOf(kManyWords);
  const std::uint64_t fewer = workOf(kFewerWords);
  std::size_t addedBytes = 0;
  for (std::size_t i = kFewerWords; i < kManyWords; ++i) addedBytes += words[i].size() + 1;
  // Each word is cut into characters alone and within the whole request, each time as given,
  // as its letters and numbers, and word by word.
  constexpr std::uint64_t kCutsPerWord = 6;
  EXPECT_LE(many - fewer, kCutsPerWord * addedBytes)
      << many << " bytes cut for " << kManyWords << " words, " << fewer << " for " << kFewerWords;
}

TEST(SearchRanker, rememberedChoiceRanksFirst) {
  const auto first = file("/d/budget 2023.xlsx");
  const auto picked = file("/d/budget 2024.xlsx");
  SearchContext context = contextAt();
  context.queryAffinity[picked.id()] = 0.6;
  const auto ranked = lexicalRanker().rank({first, picked}, intentWith({"budget"}), context, false);
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{picked.id(), first.id()}));
}

TEST(SearchRanker, requestedBrowserTabRanksFirstAndSaysSo) {
  const auto window = SearchCandidate(
      {.id = "win:1", .type = SearchCandidateType::window, .title = "Docs", .subtitle = "Firefox"});
  const auto tab = SearchCandidate({.id = "tab::1",
                                    .type = SearchCandidateType::window,
                                    .title = "Docs",
                                    .subtitle = "Firefox \u00B7 Window 1"});
  const auto ranked = lexicalRanker().rank(
      {window, tab},
      intentWith({"docs"}, {.sourceApplication = "firefox", .rawQuery = "docs tabs in firefox"}),
      contextAt(), false);
  ASSERT_EQ(idsOf(ranked), (std::vector<std::string>{"tab::1", "win:1"}));
  EXPECT_EQ(whyOf(ranked[0]), "name|active-tab");
}

// "switch to the editor window": the offer to search the web for the words reads them best,
// yet the open window asked for comes first, and so does any other row of this computer.
TEST(SearchRanker, aWebSearchRowNeverGoesAheadOfALocalRow) {
  const auto webSearch = SearchCandidate({.id = "action_open_tab::Browser::editor window",
                                          .type = SearchCandidateType::webPage,
                                          .title = "Open Editor Window in Browser",
                                          .metadata = {{"webSearch", "true"}}});
  const auto window = SearchCandidate({.id = "win::editor::notes.txt - Editor",
                                       .type = SearchCandidateType::window,
                                       .title = "notes.txt - Editor",
                                       .subtitle = "Text Editor"});
  const auto site = SearchCandidate({.id = "action_open_tab::Browser::editor",
                                     .type = SearchCandidateType::webPage,
                                     .title = "Open Editor Window in Browser"});
  const auto ranked = lexicalRanker().rank({webSearch, site, window},
                                           intentWith({"editor", "window"}), contextAt(), false);
  ASSERT_EQ(ranked.size(), 3u);
  EXPECT_EQ(ranked.back().id(), webSearch.id()) << testing::PrintToString(idsOf(ranked));
}

// "switch to the terminal window" with an XTerm open: its window and the running XTerm come
// before a terminal that Return would start anew, though that one's name matches better.
TEST(SearchRanker, aSwitchRequestPutsWhatRunsBeforeWhatWouldStartAnew) {
  const auto application = [](const char* id, const char* title, const char* running,
                              const char* description) {
    return SearchCandidate({.id = id,
                            .type = SearchCandidateType::application,
                            .title = title,
                            .subtitle = "Application",
                            .metadata = {{"isRunning", running}, {"description", description}}});
  };
  const auto notRunning = application("app::console", "Terminal", "false", "Terminal");
  const auto running = application("app::debian-xterm", "XTerm", "true",
                                    "standard terminal emulator for the X window system");
  const auto window = SearchCandidate(
      {.id = "win::debian-xterm::Build shell",
       .type = SearchCandidateType::window,
       .title = "Build shell",
       .subtitle = "XTerm",
       .metadata = {{"description", "standard terminal emulator for the X window system"}},
       .windowTitle = "Build shell"});
  const auto unrelated = SearchCandidate({.id = "win::browser::Terminal velocity - Browser",
                                          .type = SearchCandidateType::window,
                                          .title = "Terminal velocity - Browser",
                                          .subtitle = "Browser"});
  const auto candidates = std::vector<SearchCandidate>{notRunning, unrelated, running, window};

  const auto switching = lexicalRanker().rank(
      candidates, intentWith({"terminal"}, {.action = SearchAction::switchFocus}), contextAt(),
      false);
  const auto ids = idsOf(switching);
  const auto place = [&ids](const SearchCandidate& candidate) {
    return std::ranges::find(ids, candidate.id()) - ids.begin();
  };
  ASSERT_EQ(ids.size(), 4u) << testing::PrintToString(ids);
  EXPECT_LT(place(window), place(notRunning)) << testing::PrintToString(ids);
  EXPECT_LT(place(running), place(notRunning)) << testing::PrintToString(ids);

  const auto finding =
      lexicalRanker().rank(candidates, intentWith({"terminal"}), contextAt(), false);
  EXPECT_EQ(finding.front().id(), notRunning.id()) << "a plain search keeps the name's lead";
}

TEST(SearchRanker, passThroughCandidatesKeepTheirScoreAndMetadata) {
  const auto ranked = lexicalRanker().rank({file("/d/invoice.pdf"), calculation(2.0)},
                                           intentWith({"zzzz"}), contextAt(), false);
  ASSERT_EQ(idsOf(ranked), std::vector<std::string>{"calc"});
  EXPECT_EQ(ranked.front().localScore(), 2.0);
  EXPECT_EQ(ranked.front().metadata(), (CandidateMetadata{{"calculationResult", "4"}}));
}

TEST(SearchRanker, textWithoutALetterOrDigitKeepsOnlyPassThroughCandidates) {
  for (const char* typed : {"%%%", "???", "-- !"}) {
    const auto ranked = lexicalRanker().rank(
        {file("/d/invoice.pdf"), app("Calendar"), calculation(2.0)},
        intentWith({}, {.rawQuery = typed}), contextAt(), false);
    EXPECT_EQ(idsOf(ranked), std::vector<std::string>{"calc"}) << typed;
  }
}

TEST(SearchRanker, anApplicationNamedWithoutKeywordsKeepsNoOtherApplication) {
  SearchCandidate vim({.id = "app::vim",
                       .type = SearchCandidateType::application,
                       .title = "Vi IMproved",
                       .appBundleIdentifier = "vim"});
  const auto ranked = lexicalRanker().rank(
      {app("ImageMagick"), vim, app("Vim Tutor"), file("/d/notes.txt")},
      intentWith({}, {.sourceApplication = "Vim", .rawQuery = "vim"}), contextAt(), false);
  auto ids = idsOf(ranked);
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"/d/notes.txt", "app::vim", "app:Vim Tutor"}));
}

TEST(SearchRanker, passThroughCandidatesArePlacedByTheirOwnScore) {
  const auto ranked = lexicalRanker().rank({calculation(0.05), file("/d/invoice.pdf")},
                                           intentWith({"invoice"}), contextAt(), false);
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{"/d/invoice.pdf", "calc"}));
}

TEST(SearchRanker, scoresClampedToOneKeepTheOrderOfTheirRawScores) {
  SearchContext context = contextAt();
  const auto strong = file("/d/Tetris Game.pdf", kNow - 5min);
  const auto stronger = file("/d/Tetris Game.txt", kNow - 5min);
  context.queryAffinity[strong.id()] = 0.5;
  context.queryAffinity[stronger.id()] = 0.9;
  const auto ranked =
      lexicalRanker().rank({strong, stronger}, intentWith({"tetris", "game"}), context, false);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].localScore(), 1.0);
  EXPECT_EQ(ranked[1].localScore(), 1.0);
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{stronger.id(), strong.id()}));
}

TEST(SearchRanker, equalScoresKeepTheirInputOrder) {
  const auto a = file("/d/a/report.pdf");
  const auto b = file("/d/b/report.pdf");
  const auto ranked = lexicalRanker().rank({a, b}, intentWith({"report"}), contextAt(), false);
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{a.id(), b.id()}));
}

// Scores come from the pass-through rule, so the band is exact: 0.9 leads, 0.85 and 0.8 lie
// within 0.1 of it, 0.75 does not.
TEST(SearchRanker, newestFirstReordersOnlyTheBandNearTheTop) {
  auto candidate = [](const char* id, double score, Date::duration age) {
    return withScore(
        {.id = id, .type = SearchCandidateType::shortcut, .title = id, .modifiedAt = kNow - age},
        score);
  };
  SearchIntent newest = intentWith({});
  newest.newestFirst = true;
  const auto reordered =
      lexicalRanker().rank({candidate("best-old", 0.9, 48h), candidate("close-new", 0.85, 1h),
                            candidate("edge-mid", 0.8, 24h), candidate("below-newest", 0.75, 1min)},
                           newest, contextAt(), false);
  EXPECT_EQ(idsOf(reordered),
            (std::vector<std::string>{"close-new", "edge-mid", "best-old", "below-newest"}));
}

TEST(SearchRanker, emptyListRanksEmpty) {
  SearchIntent newest = intentWith({"x"});
  newest.newestFirst = true;
  EXPECT_TRUE(lexicalRanker().rank({}, newest, contextAt(), true).empty());
}

// --- cancellation ---

TEST(SearchRanker, stoppedBeforeTheFirstCandidateReturnsNothing) {
  std::stop_source source;
  source.request_stop();
  const auto ranked =
      lexicalRanker().rank({file("/d/invoice.pdf"), calculation(0.5)}, intentWith({"invoice"}),
                           contextAt(), false, source.get_token());
  EXPECT_TRUE(ranked.empty());
}

TEST(SearchRanker, stoppedMidwayReturnsTheCandidatesScoredSoFarInOrder) {
  const std::vector<SearchCandidate> candidates = {file("/d/budget notes.txt"),
                                                   file("/d/budget plan for the year.txt"),
                                                   file("/d/budget draft.md")};
  const SearchIntent intent = intentWith({"budget"});
  std::stop_source source;
  int asked = 0;
  // Every candidate is in the semantic set and asked for its meaning once while it is scored:
  // the stop comes while the second is scored, and the pass ends before the third.
  const SearchRanker ranker(kLauncherRankingWeights, {.isEnabled = [] { return true; },
                                                      .isAvailable = [] { return true; },
                                                      .similarity =
                                                          [&](std::string_view, std::string_view) {
                                                            if (++asked == 2) source.request_stop();
                                                            return 0.0;
                                                          }});
  const auto ranked = ranker.rank(candidates, intent, contextAt(), true, source.get_token());
  const auto firstTwo =
      lexicalRanker().rank({candidates[0], candidates[1]}, intent, contextAt(), false);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(idsOf(ranked), idsOf(firstTwo));
}

// --- semantic selection and confidence ---

struct SemanticRow {
  const char* name;
  bool enabled;
  bool available;
  std::vector<std::string> keywords;
  bool expected;
};

class SemanticActive : public testing::TestWithParam<SemanticRow> {};

TEST_P(SemanticActive, needsTheSettingTheEmbeddingAndThreeLettersOrDigits) {
  const SemanticRow& row = GetParam();
  const SearchRanker ranker(kLauncherRankingWeights,
                            {.isEnabled = [&] { return row.enabled; },
                             .isAvailable = [&] { return row.available; },
                             .similarity = [](std::string_view, std::string_view) { return 0.0; }});
  EXPECT_EQ(ranker.semanticActive(intentWith(row.keywords)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SearchRanker, SemanticActive,
    testing::Values(SemanticRow{"ThreeLetters", true, true, {"tax"}, true},
                    SemanticRow{"TwoLettersInAll", true, true, {"a", "b"}, false},
                    SemanticRow{"PunctuationDoesNotCount", true, true, {"a.-b"}, false},
                    SemanticRow{"LettersAcrossKeywords", true, true, {"a", "b", "1"}, true},
                    SemanticRow{"SettingOff", false, true, {"taxes"}, false},
                    SemanticRow{"NoEmbedding", true, false, {"taxes"}, false}),
    rowName);

TEST(SearchRanker, onlyTheFortyBestOfAFirstPassAreAskedForMeaning) {
  std::vector<std::string> asked;
  const SearchRanker ranker(kLauncherRankingWeights,
                            {.isEnabled = [] { return true; },
                             .isAvailable = [] { return true; },
                             .similarity =
                                 [&](std::string_view, std::string_view target) {
                                   asked.emplace_back(target);
                                   return 0.0;
                                 }});
  // Equal first-pass scores: the semantic set is the first forty in input order.
  std::vector<SearchCandidate> candidates;
  std::vector<std::string> firstForty;
  for (int i = 0; i < 45; ++i) {
    candidates.push_back(file("/d/budget notes " + std::to_string(100 + i) + ".txt"));
    if (i < 40) firstForty.push_back(candidates.back().title());
  }
  ranker.rank(candidates, intentWith({"budget"}), contextAt(), true);
  EXPECT_EQ(asked, firstForty);
  asked.clear();
  ranker.rank(candidates, intentWith({"budget"}), contextAt(), /*includeSemantic=*/false);
  EXPECT_TRUE(asked.empty());
}

struct ConfidenceRow {
  const char* name;
  std::vector<double> scores;
  bool expected;
};

class HighConfidence : public testing::TestWithParam<ConfidenceRow> {};

TEST_P(HighConfidence, needsAStrongFirstWithAClearLead) {
  std::vector<SearchCandidate> ranked;
  for (double score : GetParam().scores) ranked.push_back(withScore({.id = "x"}, score));
  EXPECT_EQ(SearchRanker::isHighConfidence(ranked, 0.8, 0.2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SearchRanker, HighConfidence,
                         testing::Values(ConfidenceRow{"EmptyList", {}, false},
                                         ConfidenceRow{"SingleStrongResult", {0.85}, true},
                                         ConfidenceRow{"SingleWeakResult", {0.7}, false},
                                         ConfidenceRow{"LeadTooSmall", {0.9, 0.75}, false},
                                         ConfidenceRow{"LeadOfExactlyTheMargin", {1.0, 0.8}, true},
                                         ConfidenceRow{"ClearLead", {0.95, 0.5}, true}),
                         rowName);

}  // namespace
}  // namespace mivora
