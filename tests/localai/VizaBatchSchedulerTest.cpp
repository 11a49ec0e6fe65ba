#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/localai/VizaBatchScheduler.h"
#include "core/localai/VizaModelConfiguration.h"
#include "localai/LocalAITestRuntime.h"

namespace mivora {
namespace {

using localaitest::ScriptedVizaWorker;
using localaitest::LocalAIRuntime;
using nlohmann::json;

CandidateFeature feature(std::string id, std::string name) {
  CandidateFeature candidate;
  candidate.id = std::move(id);
  candidate.type = "file";
  candidate.name = std::move(name);
  return candidate;
}

std::vector<CandidateFeature> numberedFiles(int count) {
  std::vector<CandidateFeature> candidates;
  for (int index = 0; index < count; ++index) {
    candidates.push_back(feature("/h/f" + std::to_string(index), "File " + std::to_string(index)));
  }
  return candidates;
}

// An answer of `score` for every question asked.
ScriptedVizaWorker::Answerer everyAnswer(double score) {
  return [score](const ScriptedVizaWorker::Request& request) {
    json answers = json::object();
    for (const auto& [key, question] : request.questions.items()) answers[key]["noul"] = score;
    return VizaWorkerResult<json>(answers);
  };
}

std::string questionText(std::size_t position, const std::string& name, const std::string& query) {
  return "Is `candidates[" + std::to_string(position) + "]` (" + name +
         ") what the user intends to open or find when typing `" + query + "`?";
}

class VizaBatchSchedulerTest : public ::testing::Test {
 protected:
  RelevanceResult score(const std::string& query, const std::vector<CandidateFeature>& candidates,
                        std::stop_token stop = {}) {
    return scheduler_.scheduleRelevanceScoring(query, candidates, SearchContext{}, *runtime_.worker,
                                               *runtime_.manager,
                                               VizaModelConfiguration::compact(), stop);
  }

  LocalAIRuntime runtime_;
  VizaBatchScheduler scheduler_;
};

TEST_F(VizaBatchSchedulerTest, thirtyCandidatesBecomeOneRequestOfTheFirstTwentyFour) {
  runtime_.worker->answerWith(everyAnswer(0.5));
  const auto candidates = numberedFiles(30);

  const RelevanceResult result = score("Budget Q3 ", candidates);

  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().size(), 24U);
  EXPECT_FALSE(result.value().contains("/h/f24"));
  const auto requests = runtime_.worker->requests();
  ASSERT_EQ(requests.size(), 1U);
  const json& questions = requests[0].questions;
  ASSERT_EQ(questions.size(), 24U);
  for (int index = 0; index < 24; ++index) {
    EXPECT_TRUE(questions.contains("c" + std::to_string(index))) << index;
  }
  EXPECT_EQ(questions["c23"],
            (json{{"type", "noul"},
                  {"instructions", questionText(23, "File 23", "Budget Q3 ")},
                  {"criteria",
                   {{"true", "This candidate matches the user's intent."},
                    {"false", "This candidate does not match."}}}}));
  const json& state = requests[0].state;
  EXPECT_EQ(state["query"], "Budget Q3 ");
  ASSERT_EQ(state["candidates"].size(), 24U);
  EXPECT_EQ(state["candidates"][5], candidates[5].toDictionary());
  EXPECT_EQ(runtime_.worker->loadCount(), 1);
  EXPECT_EQ(runtime_.idleMarks(), 1);
}

TEST_F(VizaBatchSchedulerTest, answersAreClampedAndUnusableOnesGiveNoScore) {
  runtime_.worker->answerWith(json::parse(R"({
    "c0": {"noul": 1.7}, "c1": {"noul": -0.2}, "c2": {"noul": 0.42}, "c3": {"noul": "0.9"},
    "c4": {"yes": 1}, "c5": 0.8, "c6": {"noul": {"value": 1}}, "c8": {"noul": 1},
    "c9": {"noul": 0}, "c10": {"noul": null}, "c11": [0.5]})"));

  const RelevanceResult result = score("q", numberedFiles(12));

  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (RelevanceScores{{"/h/f0", 1.0}, {"/h/f1", 0.0}, {"/h/f2", 0.42},
                                             {"/h/f8", 1.0}, {"/h/f9", 0.0}}));
}

TEST_F(VizaBatchSchedulerTest, aCandidateIdGivenTwiceKeepsTheLaterScore) {
  runtime_.worker->answerWith(json{{"c0", {{"noul", 0.2}}}, {"c1", {{"noul", 0.9}}}});
  const RelevanceResult both = score("q", {feature("/x", "first"), feature("/x", "second")});
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both.value(), (RelevanceScores{{"/x", 0.9}}));

  runtime_.worker->answerWith(json{{"c0", {{"noul", 0.2}}}});
  const RelevanceResult onlyFirst = score("q", {feature("/x", "first"), feature("/x", "second")});
  EXPECT_EQ(onlyFirst.value(), (RelevanceScores{{"/x", 0.2}}));
}

TEST_F(VizaBatchSchedulerTest, awkwardNamesGoOutAsValidJsonWithTheQuestionOtherwiseUnchanged) {
  const std::string longTitle(10 * 1024, 'x');
  const std::string brokenPath = "/h/caf\xE9-\xFF.txt";  // Latin-1 bytes, not UTF-8
  const std::vector<CandidateFeature> candidates = {
      feature("/h/tick", "run `make` (fast)"),
      feature("/h/quote", "say \"hi\" & 'bye' \\ done"),
      feature("/h/lines", "first line\nsecond\r\nthird\ttab"),
      feature("/h/long", longTitle),
      feature(brokenPath, "caf\xE9-\xFF.txt"),
  };
  runtime_.worker->answerWith(everyAnswer(0.3));

  const std::string query = "what `is` (this) \"q\"\n";
  const RelevanceResult result = score(query, candidates);

  ASSERT_TRUE(result.ok());
  const auto requests = runtime_.worker->requests();
  const json& questions = requests.at(0).questions;
  for (std::size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(questions["c" + std::to_string(index)]["instructions"],
              questionText(index, candidates[index].name, query));
  }
  EXPECT_EQ(questions["c4"]["instructions"], questionText(4, "caf\uFFFD-\uFFFD.txt", query));
  EXPECT_EQ(requests.at(0).state["candidates"][4]["id"],
            "/h/caf\uFFFD-\uFFFD.txt");
  // The score comes back under the candidate's own id.
  EXPECT_EQ(result.value().at(brokenPath), 0.3);
  EXPECT_EQ(result.value().size(), 5U);
}

TEST_F(VizaBatchSchedulerTest, anEmptyOrOneCandidatePoolStillMakesOneRequest) {
  runtime_.worker->answerWith(everyAnswer(0.6));

  const RelevanceResult none = score("q", {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
  EXPECT_EQ(runtime_.worker->requests().at(0).questions, json::object());
  EXPECT_EQ(runtime_.worker->requests().at(0).state["candidates"], json::array());

  const RelevanceResult one = score("q", {feature("/only", "Only")});
  EXPECT_EQ(one.value(), (RelevanceScores{{"/only", 0.6}}));
  EXPECT_EQ(runtime_.worker->requests().at(1).questions.size(), 1U);
  EXPECT_EQ(runtime_.idleMarks(), 2);
}

TEST_F(VizaBatchSchedulerTest, anOvertakenRequestFailsAfterItsReplyAndTheNewerOneScores) {
  runtime_.worker->answerWith(everyAnswer(0.7));
  runtime_.worker->holdReplies();

  auto first = std::async(std::launch::async, [&] { return score("fir", numberedFiles(2)); });
  runtime_.worker->awaitPredictCalls(1);
  auto second = std::async(std::launch::async, [&] { return score("first", numberedFiles(3)); });
  runtime_.worker->awaitPredictCalls(2);  // the second waits for the worker
  runtime_.worker->releaseReplies();

  const RelevanceResult overtaken = first.get();
  const RelevanceResult newer = second.get();
  ASSERT_FALSE(overtaken.ok());
  EXPECT_TRUE(overtaken.error().isCancellation());
  ASSERT_TRUE(newer.ok());
  EXPECT_EQ(newer.value().size(), 3U);
  EXPECT_EQ(runtime_.worker->requests().size(), 2U);  // the first reply was read, then dropped
  EXPECT_EQ(runtime_.idleMarks(), 2);                  // once per request
}

TEST_F(VizaBatchSchedulerTest, aRequestStoppedWhileTheWorkerAnswersFailsAfterTheReply) {
  const std::vector<std::pair<std::string, std::function<void(std::stop_source&)>>> stoppers = {
      {"its stop token", [](std::stop_source& source) { source.request_stop(); }},
      {"cancelAll", [this](std::stop_source&) { scheduler_.cancelAll(); }},
  };
  int requests = 0;
  for (const auto& [name, stop] : stoppers) {
    runtime_.worker->answerWith(everyAnswer(0.7));
    runtime_.worker->holdReplies();
    std::stop_source source;
    auto pending = std::async(std::launch::async,
                              [&] { return score("q", numberedFiles(2), source.get_token()); });
    runtime_.worker->awaitPredictCalls(++requests);
    stop(source);
    runtime_.worker->releaseReplies();

    const RelevanceResult result = pending.get();
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_TRUE(result.error().isCancellation()) << name;
    EXPECT_EQ(runtime_.idleMarks(), requests) << name;
  }
}

TEST_F(VizaBatchSchedulerTest, aRequestStoppedBeforeItStartsAsksNothing) {
  std::stop_source source;
  source.request_stop();
  const RelevanceResult result = score("q", numberedFiles(2), source.get_token());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().isCancellation());
  EXPECT_EQ(runtime_.worker->loadCount(), 0);
  EXPECT_EQ(runtime_.idleMarks(), 0);
}

TEST_F(VizaBatchSchedulerTest, aModelThatCannotBeMadeReadyFailsBeforeAnyQuestionIsSent) {
  // An unload armed beforehand shows that `markActive`, which would cancel it, is not called.
  runtime_.manager->markIdle();
  runtime_.installer->installed = false;

  const RelevanceResult result = score("q", numberedFiles(3));

  ASSERT_FALSE(result.ok());
  ASSERT_NE(result.error().modelError(), nullptr);
  EXPECT_EQ(result.error().modelError()->kind, VizaModelError::Kind::notInstalled);
  EXPECT_TRUE(runtime_.worker->requests().empty());
  EXPECT_EQ(runtime_.worker->startCount(), 0);
  EXPECT_EQ(runtime_.idleMarks(), 1);  // only the one armed above: no `markIdle`
  runtime_.runArmedUnloads();
  EXPECT_EQ(runtime_.worker->terminateCount(), 1);  // still armed: no `markActive`
}

TEST_F(VizaBatchSchedulerTest, aFailedExchangeFailsWithTheWorkersErrorAndMarksIdle) {
  runtime_.worker->answerWith([](const ScriptedVizaWorker::Request&) {
    return VizaWorkerResult<json>(VizaWorkerError::worker(VizaWorkerErrorCode::emptyResponse));
  });

  const RelevanceResult result = score("q", numberedFiles(2));

  ASSERT_FALSE(result.ok());
  ASSERT_NE(result.error().workerError(), nullptr);
  EXPECT_TRUE(result.error().workerError()->is(VizaWorkerErrorCode::emptyResponse));
  EXPECT_EQ(runtime_.idleMarks(), 1);
  EXPECT_EQ(runtime_.manager->currentState(), VizaModelState::idleWarm);
}

}  // namespace
}  // namespace mivora
