#include "core/localai/VizaIntentReranker.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/localai/SearchProfiler.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/Clock.h"
#include "core/ranking/CandidateRetriever.h"
#include "core/ranking/HybridRanker.h"
#include "localai/FakeDecisionEngine.h"
#include "model/TestSettings.h"
#include "shell/ShellTestCandidates.h"

namespace mivora {
namespace {

using localaitest::FakeDecisionEngine;
using shelltest::candidate;
using shelltest::file;
using shelltest::ids;

// Blends with the local model's score alone, so a candidate's new score is its relevance.
constexpr HybridRankingWeights kRelevanceOnly{.lexical = 0,
                                              .filename = 0,
                                              .temporal = 0,
                                              .sourceMatch = 0,
                                              .projectAffinity = 0,
                                              .appleIntelligence = 0,
                                              .vizaRelevance = 1};

// A query no candidate is named after, so no exact-name bonus moves a score.
constexpr const char* kQuery = "quarterly";

class VizaIntentRerankerTest : public ::testing::Test {
 protected:
  VizaIntentRerankerTest() { settings->setVizaAssistanceEnabled(true); }

  VizaIntentReranker reranker() const {
    return VizaIntentReranker({.engine = engine,
                               .retriever = retriever,
                               .hybridRanker = ranker,
                               .settings = settings,
                               .clock = clock,
                               .profiler = &profiler,
                               .planIntent = planner});
  }
  RerankResult rerank(const std::vector<SearchCandidate>& input) const {
    return reranker().rerank(kQuery, SearchIntent(SearchIntent::Arguments{}), input, context);
  }
  static std::vector<double> scores(const std::vector<SearchCandidate>& candidates) {
    std::vector<double> result;
    for (const auto& c : candidates) result.push_back(c.localScore());
    return result;
  }
  static bool taggedViza(const SearchCandidate& candidate) {
    return candidate.metadataValue(std::string(MetadataKey::why)).value_or("").find("viza") !=
           std::string::npos;
  }
  void expectUnchanged(const RerankResult& result, const std::vector<SearchCandidate>& input,
                       LocalRerankReason reason) const {
    EXPECT_EQ(result.source, RerankSource::local);
    EXPECT_EQ(result.localReason, reason);
    EXPECT_EQ(ids(result.candidates), ids(input));
    EXPECT_EQ(scores(result.candidates), scores(input));
    EXPECT_EQ(result.confidence, input.empty() ? 0 : input.front().localScore());
    EXPECT_EQ(profiler.snapshot(), SearchDiagnosticsSnapshot{});  // nothing recorded
  }

  // Public: the table rows arrange the fixture.
 public:
  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<FakeDecisionEngine> engine = std::make_shared<FakeDecisionEngine>();
  CandidateRetriever retriever;
  HybridRanker ranker{kRelevanceOnly};
  mutable SearchProfiler profiler;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  SearchContext context;
  VizaIntentReranker::IntentPlanner planner = [](std::string_view, Date) {
    return SearchIntent(SearchIntent::Arguments{});
  };
};

const std::vector<SearchCandidate> kThreeFiles = {file("/home/ana/a.txt", 0.6),
                                                  file("/home/ana/b.txt", 0.5),
                                                  file("/home/ana/c.txt", 0.4)};

TEST_F(VizaIntentRerankerTest, endsUnchangedWithItsReasonWhereverTheModelDoesNotDecide) {
  struct Row {
    std::string name;
    std::function<void(VizaIntentRerankerTest&)> arrange;
    std::vector<SearchCandidate> input;
    LocalRerankReason reason;
  };
  const std::vector<Row> rows = {
      {"switchedOff", [](auto& t) { t.settings->setVizaAssistanceEnabled(false); }, kThreeFiles,
       LocalRerankReason::off},
      {"poolOfOneBesideACalculation", [](auto&) {},
       {candidate("=4*4", SearchCandidateType::calculation, 0.9), file("/home/ana/a.txt", 0.5)},
       LocalRerankReason::smallPool},
      {"emptyList", [](auto&) {}, {}, LocalRerankReason::smallPool},
      {"scoringFailed", [](auto& t) { t.engine->fails = true; }, kThreeFiles,
       LocalRerankReason::scoringFailed},
      {"noScores", [](auto& t) { t.engine->scores = {}; }, kThreeFiles,
       LocalRerankReason::lowScore},
      {"bestBelowTheMinimum",
       [](auto& t) {
         t.engine->scores = {{"/home/ana/a.txt", 0.149}, {"/home/ana/b.txt", 0.1}};
       },
       kThreeFiles, LocalRerankReason::lowScore},
      {"deterministicMode",
       [](auto& t) { t.engine->currentMode = DecisionEngineMode::deterministicOnly; }, kThreeFiles,
       LocalRerankReason::paused},
      {"turnedDeterministicWhileScoring",
       [](auto& t) { t.engine->modeAfterScoring = DecisionEngineMode::deterministicOnly; },
       kThreeFiles, LocalRerankReason::paused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings->setVizaAssistanceEnabled(true);
    *engine = FakeDecisionEngine();
    engine->scores = {{"/home/ana/a.txt", 0.2}, {"/home/ana/c.txt", 0.9}};
    row.arrange(*this);
    expectUnchanged(rerank(row.input), row.input, row.reason);
  }
}

TEST_F(VizaIntentRerankerTest, aBestScoreOfExactlyTheMinimumReranks) {
  engine->scores = {{"/home/ana/c.txt", 0.15}};
  RerankResult result = rerank(kThreeFiles);
  EXPECT_EQ(result.source, RerankSource::viza);
  EXPECT_EQ(result.localReason, LocalRerankReason::none);
  // Unscored candidates blend their own score in place of the model's.
  EXPECT_EQ(ids(result.candidates),
            (std::vector<std::string>{"/home/ana/a.txt", "/home/ana/b.txt", "/home/ana/c.txt"}));
  EXPECT_EQ(scores(result.candidates), (std::vector<double>{0.6, 0.5, 0.15}));
}

TEST_F(VizaIntentRerankerTest, theModelsSureVerdictsAreTaggedOnlyWhenTheModelBacksThem) {
  engine->scores = {{"/home/ana/a.txt", 0.2}, {"/home/ana/b.txt", 0.649},
                    {"/home/ana/c.txt", 0.65}};
  RerankResult backed = rerank(kThreeFiles);
  EXPECT_EQ(backed.source, RerankSource::viza);
  EXPECT_EQ(ids(backed.candidates),
            (std::vector<std::string>{"/home/ana/c.txt", "/home/ana/b.txt", "/home/ana/a.txt"}));
  EXPECT_TRUE(taggedViza(backed.candidates[0]));
  EXPECT_FALSE(taggedViza(backed.candidates[1]));
  EXPECT_FALSE(taggedViza(backed.candidates[2]));
  EXPECT_DOUBLE_EQ(backed.confidence, 0.65);

  engine->modelBacked = false;  // a worker in fallback
  RerankResult fallback = rerank(kThreeFiles);
  EXPECT_EQ(fallback.source, RerankSource::local);
  EXPECT_EQ(fallback.localReason, LocalRerankReason::notModelBacked);
  EXPECT_EQ(ids(fallback.candidates), ids(backed.candidates));  // still blended and sorted
  for (const auto& c : fallback.candidates) EXPECT_FALSE(taggedViza(c));
}

TEST_F(VizaIntentRerankerTest, equalScoresKeepPoolOrderAndTheRestNeverOutranksThePool) {
  const std::vector<SearchCandidate> input = {
      file("/home/ana/a.txt", 0.6), candidate("=4*4", SearchCandidateType::calculation, 0.5),
      file("/home/ana/b.txt", 0.4), file("/home/ana/c.txt", 0.45),
      candidate("sys::dark", SearchCandidateType::systemToggle, 0.2)};
  engine->scores = {{"/home/ana/a.txt", 0.3}, {"/home/ana/b.txt", 0.7}, {"/home/ana/c.txt", 0.7}};
  RerankResult result = rerank(input);
  EXPECT_EQ(ids(result.candidates),
            (std::vector<std::string>{"/home/ana/b.txt", "/home/ana/c.txt", "/home/ana/a.txt",
                                      "=4*4", "sys::dark"}));
  EXPECT_EQ(scores(result.candidates), (std::vector<double>{0.7, 0.7, 0.3, 0.3, 0.2}));
  EXPECT_EQ(engine->scoredIds,
            (std::vector<std::string>{"/home/ana/a.txt", "/home/ana/b.txt", "/home/ana/c.txt"}));
}

TEST_F(VizaIntentRerankerTest, withoutAnIntentThePlanOfTheQueryAtTheContextsDateDecides) {
  std::vector<std::pair<std::string, Date>> asked;
  planner = [&asked](std::string_view query, Date at) {
    asked.emplace_back(std::string(query), at);
    SearchIntent::Arguments spreadsheets;
    spreadsheets.explicitFileType = "xlsx";
    return SearchIntent(spreadsheets);
  };
  context.referenceDate = dateFromSecondsSince1970(1700000000);
  const std::vector<SearchCandidate> input = {file("/home/ana/z.txt", 0.6),
                                              file("/home/ana/x.xlsx", 0.5),
                                              file("/home/ana/y.xlsx", 0.4)};
  engine->scores = {{"/home/ana/x.xlsx", 0.2}, {"/home/ana/y.xlsx", 0.9}, {"/home/ana/z.txt", 1}};
  RerankResult result = reranker().rerank(kQuery, std::nullopt, input, context);
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, Date>>{{kQuery, context.referenceDate}}));
  EXPECT_EQ(engine->scoredIds, (std::vector<std::string>{"/home/ana/x.xlsx", "/home/ana/y.xlsx"}));
  EXPECT_EQ(ids(result.candidates), (std::vector<std::string>{"/home/ana/y.xlsx",
                                                              "/home/ana/x.xlsx",
                                                              "/home/ana/z.txt"}));
  EXPECT_EQ(scores(result.candidates), (std::vector<double>{0.9, 0.2, 0.2}));
}

TEST_F(VizaIntentRerankerTest, everyInputComesBackExactlyOnce) {
  std::vector<SearchCandidate> input;
  for (int i = 0; i < 80; ++i) {
    input.push_back(i % 7 == 0 ? candidate("calc" + std::to_string(i),
                                           SearchCandidateType::calculation, 0.5)
                               : file("/home/ana/f" + std::to_string(i) + ".txt",
                                      0.01 * (i % 50)));
    engine->scores[input.back().id()] = (i * 37 % 100) / 100.0;
  }
  RerankResult result = rerank(input);
  std::vector<std::string> expected = ids(input);
  std::vector<std::string> returned = ids(result.candidates);
  std::sort(expected.begin(), expected.end());
  std::sort(returned.begin(), returned.end());
  EXPECT_EQ(returned, expected);
  EXPECT_LE(engine->scoredIds.size(), CandidateRetriever::kDefaultMaxRerankCandidates);
  for (std::size_t i = 1; i < result.candidates.size(); ++i) {
    EXPECT_LE(result.candidates[i].localScore(), result.candidates[i - 1].localScore());
  }
}

TEST_F(VizaIntentRerankerTest, theProfilerKeepsTheLatencyAsRerankAndWarmTime) {
  engine->scores = {{"/home/ana/c.txt", 0.9}};
  RerankResult result = rerank(kThreeFiles);
  SearchDiagnosticsSnapshot snapshot = profiler.snapshot();
  EXPECT_GT(result.latencyMs, 0);
  EXPECT_EQ(snapshot.rerankMs, result.latencyMs);
  EXPECT_EQ(snapshot.warmQueryMs, result.latencyMs);
  EXPECT_EQ(snapshot.coldQueryMs, 0);
  EXPECT_EQ(snapshot.candidateCount, 3);
  EXPECT_EQ(snapshot.batchSize, 3);
}

TEST_F(VizaIntentRerankerTest, warmingUpReadsFilesOnlyWhenTheirSourceIsOn) {
  int fileReads = 0;
  VizaIntentReranker::WarmUpSources sources;
  sources.applications = [] {
    return std::vector<SearchCandidate>{candidate("app::one", SearchCandidateType::application),
                                        candidate("app::two", SearchCandidateType::application)};
  };
  sources.recentFiles = [&fileReads](int limit) {
    ++fileReads;
    EXPECT_EQ(limit, 150);
    return std::vector<SearchCandidate>{file("/home/ana/recent.txt", 0.3)};
  };
  engine->scores = {{"app::one", 0.8}};

  settings->setFilesEnabled(false);
  reranker().prepareForSearch(150, sources);
  EXPECT_EQ(fileReads, 0);
  EXPECT_EQ(engine->warmedIds, (std::vector<std::string>{"app::one", "app::two"}));
  EXPECT_EQ(engine->warmChunkSize, 16u);
  EXPECT_EQ(engine->lastQuery, "open");  // the warm-up rerank

  settings->setFilesEnabled(true);
  reranker().prepareForSearch(150, sources);
  EXPECT_EQ(fileReads, 1);
  EXPECT_EQ(engine->warmedIds,
            (std::vector<std::string>{"app::one", "app::two", "/home/ana/recent.txt"}));
}

TEST_F(VizaIntentRerankerTest, aWarmUpOfOneCandidateSkipsTheRerankAndOffDoesNothing) {
  VizaIntentReranker::WarmUpSources sources;
  sources.applications = [] {
    return std::vector<SearchCandidate>{candidate("app::one", SearchCandidateType::application)};
  };
  settings->setFilesEnabled(false);
  reranker().prepareForSearch(150, sources);
  EXPECT_EQ(engine->warmedIds, (std::vector<std::string>{"app::one"}));
  EXPECT_EQ(engine->scoreCalls, 0);

  *engine = FakeDecisionEngine();
  settings->setVizaAssistanceEnabled(false);
  reranker().prepareForSearch(150, sources);
  EXPECT_EQ(engine->warmCalls, 0);
}

}  // namespace
}  // namespace mivora
