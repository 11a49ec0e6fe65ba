#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/localai/VizaBatchScheduler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaDecisionEngine.h"

#include "core/localai/SearchProfiler.h"
#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "localai/LocalAITestRuntime.h"
#include "model/TestSettings.h"
#include "platform/linux/PipeWorkerLauncher.h"

namespace mivora {
namespace {

using localaitest::ScriptedVizaWorker;
using localaitest::LocalAIRuntime;
using nlohmann::json;
using std::chrono::seconds;

CandidateFeature feature(std::string id) {
  CandidateFeature candidate;
  candidate.id = id;
  candidate.type = "file";
  candidate.name = std::filesystem::path(id).filename().string();
  return candidate;
}

std::vector<CandidateFeature> features(const std::vector<std::string>& ids) {
  std::vector<CandidateFeature> candidates;
  for (const auto& id : ids) candidates.push_back(feature(id));
  return candidates;
}

// Answers each question with 0.8.
json answeredAll(const ScriptedVizaWorker::Request& request) {
  json answers = json::object();
  for (const auto& [key, question] : request.questions.items()) answers[key]["noul"] = 0.8;
  return answers;
}

std::vector<std::string> sentIds(const ScriptedVizaWorker::Request& request) {
  std::vector<std::string> ids;
  for (const auto& candidate : request.state["candidates"]) ids.push_back(candidate["id"]);
  return ids;
}

class VizaDecisionEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_.worker->answerWith(
        [](const ScriptedVizaWorker::Request& request) { return VizaWorkerResult<json>(answeredAll(request)); });
  }

  void cacheVerdict(const std::string& query, const std::string& id, double score) {
    cache_->setCurrentModelVersion(VizaModelConfiguration::preferred(*settings_).identifier);
    cache_->storeDecision(query, id, {.relevanceScore = score, .timestamp = clock_->now()});
  }

  RelevanceResult score(const std::string& query, const std::vector<CandidateFeature>& candidates,
                        std::stop_token stop = {}) {
    return engine_.scoreRelevance(query, candidates, SearchContext{}, stop);
  }

  SearchProfiler profiler_;
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date(seconds(1'700'000'000)));
  LocalAIRuntime runtime_;
  std::shared_ptr<VizaCache> cache_ = std::make_shared<VizaCache>(128, 600, 512, 1200, clock_);
  VizaDecisionEngine engine_{{.worker = runtime_.worker,
                              .runtimeManager = runtime_.manager,
                              .batchScheduler = std::make_shared<VizaBatchScheduler>(),
                              .cache = cache_,
                              .clock = clock_,
                              .settings = settings_,
                              .profiler = &profiler_}};
  const std::vector<CandidateFeature> five_ = features({"/a", "/b", "/c", "/d", "/e"});
};

TEST_F(VizaDecisionEngineTest, cachedVerdictsAreUsedAndOnlyTheMissesAreAskedInOneRequest) {
  cacheVerdict("budget", "/b", 0.3);
  cacheVerdict("budget", "/d", 0.9);

  const RelevanceResult first = score("Budget", five_);

  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), (RelevanceScores{{"/a", 0.8}, {"/b", 0.3}, {"/c", 0.8}, {"/d", 0.9},
                                            {"/e", 0.8}}));
  ASSERT_EQ(runtime_.worker->requests().size(), 1U);
  EXPECT_EQ(sentIds(runtime_.worker->requests()[0]), (std::vector<std::string>{"/a", "/c", "/e"}));
  EXPECT_EQ(runtime_.worker->requests()[0].state["query"], "Budget");
  EXPECT_EQ(cache_->decisionKeys().size(), 5U);

  // Now every candidate is cached, in any letter case of the query.
  for (const std::string query : {"Budget", "BUDGET", "budget"}) {
    const RelevanceResult again = score(query, five_);
    EXPECT_EQ(again.value(), first.value()) << query;
  }
  EXPECT_EQ(runtime_.worker->requests().size(), 1U);
}

// The debug panel's figures: each candidate is a hit or a miss, an overtaken request a
// cancellation.
TEST_F(VizaDecisionEngineTest, countsCacheHitsMissesAndCancelledRequestsForTheDebugPanel) {
  cacheVerdict("budget", "/b", 0.3);
  ASSERT_TRUE(score("budget", five_).ok());
  EXPECT_EQ(profiler_.snapshot().cacheHits, 1);
  EXPECT_EQ(profiler_.snapshot().cacheMisses, 4);
  ASSERT_TRUE(score("budget", five_).ok());
  EXPECT_EQ(profiler_.snapshot().cacheHits, 6);

  std::stop_source stopped;
  stopped.request_stop();
  const RelevanceResult cancelled = score("taxes", five_, stopped.get_token());
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(cancelled.error().isCancellation());
  EXPECT_EQ(profiler_.snapshot().cancelledRequests, 1);
  EXPECT_EQ(profiler_.snapshot().cacheMisses, 9);
}

TEST_F(VizaDecisionEngineTest, verdictsOfTheOtherModelAreNotServedAfterASwitch) {
  ASSERT_TRUE(score("budget", five_).ok());
  EXPECT_EQ(cache_->currentModelVersion(), kCompactModelIdentifier);

  settings_->setVizaPreferredModelIsStandard(true);
  ASSERT_TRUE(score("budget", five_).ok());

  EXPECT_EQ(runtime_.worker->requests().size(), 2U);
  EXPECT_EQ(cache_->currentModelVersion(), kStandardModelIdentifier);
  const auto keys = cache_->decisionKeys();
  EXPECT_EQ(keys.size(), 10U);
  EXPECT_NE(std::find(keys.begin(), keys.end(),
                      "budget::/e::" + std::string(kStandardModelIdentifier)),
            keys.end());
}

TEST_F(VizaDecisionEngineTest, scoresOfARequestDuringWhichTheModelWasSwitchedAreNotRemembered) {
  runtime_.worker->answerWith([this](const ScriptedVizaWorker::Request& request) {
    settings_->setVizaPreferredModelIsStandard(true);  // while the compact model scores
    return VizaWorkerResult<json>(answeredAll(request));
  });
  const RelevanceResult scored = score("budget", five_);
  ASSERT_TRUE(scored.ok());
  EXPECT_EQ(scored.value().size(), 5U);
  EXPECT_TRUE(cache_->decisionKeys().empty());
}

TEST_F(VizaDecisionEngineTest, deterministicModeGivesEveryCandidateTheNeutralScoreAndLeavesTheCache) {
  cacheVerdict("q", "/a", 0.9);
  runtime_.manager->forceMode(DecisionEngineMode::deterministicOnly);

  const RelevanceResult result = score("q", features({"/a", "/b", "/c"}));

  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (RelevanceScores{{"/a", 0.5}, {"/b", 0.5}, {"/c", 0.5}}));
  EXPECT_EQ(cache_->decisionKeys().size(), 1U);
  EXPECT_TRUE(runtime_.worker->requests().empty());
  EXPECT_EQ(runtime_.worker->loadCount(), 0);
  EXPECT_EQ(engine_.mode(), DecisionEngineMode::deterministicOnly);
}

TEST_F(VizaDecisionEngineTest, noCandidatesGiveNoScoresInEitherMode) {
  EXPECT_TRUE(score("q", {}).value().empty());
  runtime_.manager->forceMode(DecisionEngineMode::deterministicOnly);
  EXPECT_TRUE(score("q", {}).value().empty());
  EXPECT_TRUE(runtime_.worker->requests().empty());
}

TEST_F(VizaDecisionEngineTest, aSchedulerFailureFailsTheWholeCallAndCachesNothing) {
  cacheVerdict("q", "/a", 0.9);
  runtime_.worker->answerWith([](const ScriptedVizaWorker::Request&) {
    return VizaWorkerResult<json>(VizaWorkerError::worker(VizaWorkerErrorCode::malformedJson));
  });
  const RelevanceResult failed = score("q", features({"/a", "/b"}));
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().workerError()->is(VizaWorkerErrorCode::malformedJson));

  std::stop_source source;
  source.request_stop();
  const RelevanceResult cancelled = score("q", features({"/a", "/b"}), source.get_token());
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(cancelled.error().isCancellation());

  runtime_.installer->installed = false;
  runtime_.manager->unload();
  const RelevanceResult notReady = score("q", features({"/a", "/b"}));
  ASSERT_FALSE(notReady.ok());
  EXPECT_NE(notReady.error().modelError(), nullptr);

  EXPECT_EQ(cache_->decisionKeys().size(), 1U);
}

TEST_F(VizaDecisionEngineTest, isModelBackedOnlyForARunningLoadedWorkerOutsideFallback) {
  struct Case {
    const char* name;
    WorkerStatus status;
    bool backed;
  };
  const Case cases[] = {
      {"not running", {}, false},
      {"running without a model", {.isRunning = true}, false},
      {"in fallback", {.isRunning = true, .isModelLoaded = true, .isFallback = true}, false},
      {"loaded", {.isRunning = true, .isModelLoaded = true}, true},
  };
  for (const auto& testCase : cases) {
    runtime_.worker->reportStatus(testCase.status);
    EXPECT_EQ(engine_.isModelBacked(), testCase.backed) << testCase.name;
  }
  EXPECT_EQ(runtime_.worker->startCount(), 0);

  runtime_.manager->forceMode(DecisionEngineMode::deterministicOnly);
  const int statusAsked = runtime_.worker->statusCount();
  EXPECT_FALSE(engine_.isModelBacked());
  EXPECT_EQ(runtime_.worker->statusCount(), statusAsked);
}

TEST_F(VizaDecisionEngineTest, isModelBackedStartsNoRealWorker) {
  const auto folder = std::filesystem::path(std::getenv("HOME")) / "engine-backed";
  std::filesystem::create_directories(folder);
  const auto worker = std::make_shared<VizaWorker>(
      folder / "viza_worker.py", std::make_shared<VizaWorkerLog>(folder / "viza-worker.log"),
      std::make_shared<PipeWorkerLauncher>());
  VizaDecisionEngine engine({.worker = worker,
                             .runtimeManager = runtime_.manager,
                             .batchScheduler = std::make_shared<VizaBatchScheduler>(),
                             .cache = cache_,
                             .clock = clock_,
                             .settings = settings_});

  EXPECT_FALSE(engine.isModelBacked());
  EXPECT_FALSE(worker->isRunning());
}

TEST_F(VizaDecisionEngineTest, warmReadiesTheModelAndArmsItsIdleUnload) {
  engine_.warm({}, 16);
  runtime_.manager->forceMode(DecisionEngineMode::deterministicOnly);
  engine_.warm(five_, 16);
  EXPECT_EQ(runtime_.worker->loadCount(), 0);
  EXPECT_EQ(runtime_.idleMarks(), 0);

  runtime_.manager->restoreLocalAIMode();
  runtime_.installer->installed = false;
  engine_.warm(five_, 16);
  EXPECT_EQ(runtime_.idleMarks(), 0);

  runtime_.installer->installed = true;
  engine_.warm(five_, 2);
  EXPECT_EQ(runtime_.worker->loadCount(), 1);
  EXPECT_EQ(runtime_.idleMarks(), 1);
  EXPECT_EQ(runtime_.manager->currentState(), VizaModelState::ready);
  EXPECT_TRUE(runtime_.worker->requests().empty());
}

TEST_F(VizaDecisionEngineTest, shutdownUnloadsTheModelAndStopsTheWorker) {
  ASSERT_TRUE(score("q", five_).ok());
  engine_.shutdown();
  EXPECT_EQ(runtime_.manager->currentState(), VizaModelState::unloaded);
  EXPECT_EQ(runtime_.worker->terminateCount(), 1);
}

}  // namespace
}  // namespace mivora
