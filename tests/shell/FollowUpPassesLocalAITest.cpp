// The launcher's local-model rerank after its worker ended, through the real reranker, decision
// engine, health check and runtime manager, over a worker whose process ends when the test
// says. Time moves only with the manual loop, which is the manager's clock too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "localai/LocalAITestRuntime.h"
#include "model/TestSettings.h"
#include "shell/LocalAIRerankChain.h"
#include "shell/ShellTestCandidates.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using localaitest::FakeModelInstaller;
using localaitest::ScriptedVizaWorker;
using shelltest::file;
using State = LocalAIStatus::State;

const std::vector<SearchCandidate> kTwoFiles = {file("/home/ana/report.txt", 0.5),
                                                file("/home/ana/report-old.txt", 0.4)};
const std::string kRanked = "2 results \u00B7 ranked by Local AI";
const std::string kUnranked = "2 results";
const std::string kBroken = "2 results \u00B7 Local AI isn't working (Ctrl+, to fix)";

// Answers every question with 0.8.
VizaWorkerResult<nlohmann::json> answeredAll(const ScriptedVizaWorker::Request& request) {
  nlohmann::json answers = nlohmann::json::object();
  for (const auto& [key, question] : request.questions.items()) answers[key]["noul"] = 0.8;
  return answers;
}

class FollowUpPassesLocalAITest : public testing::Test {
 protected:
  FollowUpPassesLocalAITest() {
    settings->setVizaAssistanceEnabled(true);
    worker->answerWith(answeredAll);
  }

  ManualMainLoop loop;
  std::shared_ptr<ScriptedVizaWorker> worker = std::make_shared<ScriptedVizaWorker>();
  std::shared_ptr<VizaRuntimeManager> manager = VizaRuntimeManager::create({
      .worker = worker,
      .policyManager = std::make_shared<VizaRuntimePolicyManager>(
          std::make_shared<FakeMachineConditions>()),
      .modelInstaller = std::make_shared<FakeModelInstaller>(),
      .memoryPressure = std::make_shared<FakeMemoryPressureSource>(),
      .runAfter = [this](std::chrono::milliseconds delay,
                         std::function<void()> task) { loop.postAfter(delay, std::move(task)); },
      .now = [this] { return std::chrono::steady_clock::time_point(loop.elapsed()); },
  });
  std::shared_ptr<UserSettings> settings = settingsWith();
  shelltest::LocalAIRerankChain chain{loop, worker, manager, settings};
};

TEST_F(FollowUpPassesLocalAITest, aWorkerEndedTwiceWithinAMinuteIsAskedAgainOnceTheMinuteIsOver) {
  ASSERT_EQ(chain.check().state, State::working);
  EXPECT_EQ(chain.search("r", kTwoFiles), kRanked);

  worker->crash();
  loop.advance(5s);
  EXPECT_EQ(chain.search("re", kTwoFiles), kRanked) << "the first loss: loaded again at once";
  EXPECT_EQ(worker->loadCount(), 2);

  loop.advance(10s);
  worker->crash();
  loop.advance(10s);
  EXPECT_EQ(chain.search("rep", kTwoFiles), kUnranked) << "the reload is not due yet";
  EXPECT_EQ(chain.status().state, State::working) << chain.status().reason;
  EXPECT_EQ(worker->loadCount(), 2);

  loop.advance(150s);
  EXPECT_EQ(chain.search("repo", kTwoFiles), kRanked);
  EXPECT_EQ(worker->loadCount(), 3);
  EXPECT_TRUE(worker->isRunning());
}

TEST_F(FollowUpPassesLocalAITest, onlyTheThirdFailureInARowSaysTheModelDidNotStart) {
  ASSERT_EQ(chain.check().state, State::working);
  worker->crashDuringPredicts();

  // Each search ends the worker in its request; the check it starts counts the loss.
  EXPECT_EQ(chain.search("r", kTwoFiles), kUnranked);
  EXPECT_EQ(chain.status().state, State::working) << "the first loss: loaded again at once";
  EXPECT_EQ(chain.search("re", kTwoFiles), kUnranked);
  EXPECT_EQ(chain.status().state, State::working) << "the second: loaded again after a minute";
  EXPECT_EQ(chain.search("rep", kTwoFiles), kUnranked);
  EXPECT_EQ(worker->loadCount(), 2);

  loop.advance(60s);
  EXPECT_EQ(chain.search("repo", kTwoFiles), kUnranked);
  EXPECT_EQ(worker->loadCount(), 3);
  EXPECT_EQ(chain.status(), LocalAIStatus::notWorking("The model didn't start."));
  EXPECT_EQ(chain.search("repor", kTwoFiles), kBroken);
}

}  // namespace
}  // namespace mivora
