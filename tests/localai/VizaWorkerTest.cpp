#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "NamedRows.h"
#include "core/localai/LocalAIPaths.h"
#include "localai/FakeWorkers.h"
#include "platform/Eventually.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using localaitest::FakeWorkerTest;
using Json = nlohmann::json;

const VizaModelConfiguration kModel("owner/name", "1", QuantizationMode::int8, "/models/owner/name");

class VizaWorkerTest : public FakeWorkerTest {};

TEST_F(VizaWorkerTest, aReplyInThreePiecesIsJoined) {
  auto worker = workerAnswering(
      "reply('{\"answers\": {\"c0\"')\n"
      "time.sleep(0.05)\n"
      "reply(': {\"noul\": 0.75}}')\n"
      "time.sleep(0.05)\n"
      "reply('}\\n')\n");
  const auto answers = worker->predict(Json::object(), Json::object());
  ASSERT_TRUE(answers.ok()) << answers.error().description;
  EXPECT_EQ(answers.value(), Json::parse(R"({"c0": {"noul": 0.75}})"));
}

TEST_F(VizaWorkerTest, aSecondLineIsKeptForTheNextRequest) {
  auto worker = workerAnswering(
      "if request['id'] == 'first':\n"
      "    reply('{\"answers\": {\"to\": \"first\"}}\\n{\"answers\": {\"to\": \"second\"}}\\n')\n");
  const auto first = worker->predict(Json::object(), Json::object(), "first");
  const auto second = worker->predict(Json::object(), Json::object(), "second");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value()["to"], "first");
  EXPECT_EQ(second.value()["to"], "second");
}

TEST_F(VizaWorkerTest, requestsCarryTheirKeysAndAFreshUppercaseId) {
  auto worker = workerAnswering("reply(json.dumps({'answers': {'request': request}}) + '\\n')\n");
  const auto answers = worker->predict(Json{{"query", "budget"}}, Json{{"c0", {{"type", "noul"}}}});
  ASSERT_TRUE(answers.ok());
  const auto request = answers.value()["request"];
  EXPECT_EQ(request["action"], "predict");
  EXPECT_EQ(request["state"]["query"], "budget");
  EXPECT_EQ(request["questions"]["c0"]["type"], "noul");
  const auto id = request["id"].get<std::string>();
  EXPECT_EQ(id.size(), 36U);
  EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      << id;
}

TEST_F(VizaWorkerTest, withoutAnInterpreterEveryRequestFailsAndFallbackIsKept) {
  // An interpreter that exists but cannot be started makes the worker fall back first.
  const auto interpreter = folder_ / "pyenv" / "bin" / "python3";
  std::filesystem::create_directories(interpreter.parent_path());
  std::ofstream(interpreter) << "not a program";
  std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
  VizaWorker worker(folder_ / "worker.py", interpreter, log_, {}, launcher_);

  const auto launchFailure = worker.predict(Json::object(), Json::object());
  ASSERT_FALSE(launchFailure.ok());
  EXPECT_EQ(launchFailure.error().domain, VizaWorkerError::kPosixDomain);
  EXPECT_TRUE(worker.isFallbackMode());

  std::filesystem::remove(interpreter);
  const auto missing = worker.predict(Json::object(), Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(VizaWorkerErrorCode::runtimeNotInstalled));
  EXPECT_EQ(missing.error().domain, "VizaWorker");
  EXPECT_EQ(missing.error().description, "Local AI runtime is not installed");
  EXPECT_TRUE(worker.isFallbackMode());
  EXPECT_FALSE(worker.loadModel(kModel).ok());
  EXPECT_FALSE(worker.ensureWorkerRunning().ok());
  EXPECT_EQ(launcher_->launches, 1);
}

TEST_F(VizaWorkerTest, theProgramsWorkerLooksForTheEnvironmentsInterpreter) {
  VizaWorker worker(std::nullopt, log_, launcher_);
  EXPECT_EQ(worker.workerScriptPath().filename(), "viza_worker.py");
  EXPECT_EQ(localai::pythonInterpreter(),
            std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Mivora/pyenv/bin/python3");
  const auto result = worker.ensureWorkerRunning();  // no environment in the test home
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is(VizaWorkerErrorCode::runtimeNotInstalled));
}

TEST_F(VizaWorkerTest, aModelThatDidNotLoadIsNoFailureButTheStatusTellsIt) {
  auto worker = workerAnswering(
      "if request['action'] == 'load':\n"
      "    reply(json.dumps({'loaded': False, 'echo': request}) + '\\n')\n"
      "    sys.stderr.write('load asked for ' + request['model_id'] + '\\n')\n"
      "else:\n"
      "    reply('{\"loaded\": false, \"memory_bytes\": 4096}\\n')\n");
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  EXPECT_EQ(worker->lastLoadError(), "The model didn't load.");
  EXPECT_TRUE(worker->isFallbackMode());
  EXPECT_EQ(worker->status(), (WorkerStatus{.isRunning = true,
                                            .isModelLoaded = false,
                                            .memoryBytes = 4096,
                                            .isFallback = true}));
}

TEST_F(VizaWorkerTest, aLoadedModelClearsTheErrorAndTheLoadCarriesFolderAndPrecision) {
  auto worker = workerAnswering(
      "if request['action'] == 'load' and request['model_id'] == '/models/owner/name' "
      "and request['quantization'] == 'int8':\n"
      "    reply('{\"loaded\": true}\\n')\n"
      "elif request['action'] == 'load':\n"
      "    reply('{\"loaded\": false, \"error\": \"config.json not found in /x\"}\\n')\n"
      "else:\n"
      "    reply('{\"loaded\": true, \"fallback\": false, \"memory_bytes\": 1}\\n')\n");
  const VizaModelConfiguration other("owner/other", "1", QuantizationMode::fp16, "/x");
  ASSERT_TRUE(worker->loadModel(other).ok());
  EXPECT_EQ(worker->lastLoadError(), "config.json not found in /x");
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  EXPECT_EQ(worker->lastLoadError(), std::nullopt);
  EXPECT_EQ(worker->status(), (WorkerStatus{.isRunning = true,
                                            .isModelLoaded = true,
                                            .memoryBytes = 1,
                                            .isFallback = false}));
}

TEST_F(VizaWorkerTest, statusAndUnloadFirstStartNothing) {
  auto worker = workerAnswering("reply('{}\\n')\n");
  EXPECT_EQ(worker->status(), WorkerStatus{});
  worker->unloadModel();
  worker->warm({Json{{"name", "Budget.xlsx"}}});
  EXPECT_FALSE(worker->isRunning());
  EXPECT_EQ(launcher_->launches, 0);
}

TEST_F(VizaWorkerTest, concurrentRequestsAreWrittenOneAfterTheOthersReply) {
  // The worker looks, before it answers, whether another request is waiting already.
  auto worker = workerAnswering(
      "import select\n"
      "time.sleep(0.2)\n"
      "waiting = bool(select.select([sys.stdin], [], [], 0)[0])\n"
      "reply(json.dumps({'answers': {'id': request['id'], 'waiting': waiting}}) + '\\n')\n");
  VizaWorkerResult<Json> first = Json();
  VizaWorkerResult<Json> second = Json();
  std::thread other([&] { first = worker->predict(Json::object(), Json::object(), "A"); });
  second = worker->predict(Json::object(), Json::object(), "B");
  other.join();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value(), (Json{{"id", "A"}, {"waiting", false}}));
  EXPECT_EQ(second.value(), (Json{{"id", "B"}, {"waiting", false}}));
  EXPECT_EQ(launcher_->launches, 1);
}

TEST_F(VizaWorkerTest, terminateStopsAndReapsTheWorkerAndForgetsTheModel) {
  auto worker = workerAnswering("reply('{\"loaded\": true}\\n')\n");
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  const auto pid = worker->processId();
  ASSERT_TRUE(pid);
  worker->terminate();
  EXPECT_FALSE(worker->isRunning());
  EXPECT_FALSE(worker->status().isModelLoaded);
  // Reaped: no zombie is left under this pid.
  EXPECT_TRUE(platformtest::eventually([&] { return kill(*pid, 0) != 0 && errno == ESRCH; }));
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  EXPECT_NE(worker->processId(), pid);
}

TEST_F(VizaWorkerTest, unloadClearsTheModelOfARunningWorker) {
  auto worker = workerAnswering(
      "reply('{\"loaded\": true}\\n' if request['action'] != 'unload' else '{}\\n')\n");
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  worker->unloadModel();
  EXPECT_TRUE(worker->isRunning());
  EXPECT_EQ(worker->status().isModelLoaded, true);  // the worker's own word
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  EXPECT_EQ(launcher_->launches, 1);
}

// --- what a worker may say wrongly ---

struct BadReplyRow {
  const char* name;
  const char* reply;  // written for every request
  std::string domain;
  int code;
};

class BadReply : public FakeWorkerTest, public testing::WithParamInterface<BadReplyRow> {};

TEST_P(BadReply, failsTheRequestAndTheNextOneIsAnswered) {
  const auto& row = GetParam();
  auto worker = workerAnswering(std::string("reply(") + row.reply +
                                " if request['id'] == 'bad' else '{\"answers\": {}}\\n')\n");
  const auto bad = worker->predict(Json::object(), Json::object(), "bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().domain, row.domain);
  EXPECT_EQ(bad.error().code, row.code) << bad.error().description;
  EXPECT_TRUE(worker->predict(Json::object(), Json::object(), "good").ok());
}

INSTANTIATE_TEST_SUITE_P(
    VizaWorker, BadReply,
    testing::Values(BadReplyRow{"emptyLine", "'\\n'", "VizaWorker", 2},
                    BadReplyRow{"array", "'[]\\n'", "VizaWorker", 3},
                    BadReplyRow{"bareNumber", "'42\\n'", "JSON", 101},
                    BadReplyRow{"bareText", "'\"yes\"\\n'", "JSON", 101},
                    BadReplyRow{"notJson", "'not json\\n'", "JSON", 101},
                    // Numbers beyond a double's range: the parser's "number overflow".
                    BadReplyRow{"numberBeyondADouble", "'{\"answers\": {\"c0\": 1e400}}\\n'",
                                "JSON", 406},
                    BadReplyRow{"fourHundredDigits", "'{\"answers\": ' + '9' * 400 + '}\\n'",
                                "JSON", 406}),
    rowName);

TEST_F(VizaWorkerTest, aPartialLastLineIsTheReply) {
  auto worker = workerRunning(
      "import sys\n"
      "sys.stdin.readline()\n"
      "sys.stdout.write('{\"answers\": {\"c0\": {\"noul\": 0.5}}}')\n");
  const auto answers = worker->predict(Json::object(), Json::object());
  ASSERT_TRUE(answers.ok()) << answers.error().description;
  EXPECT_EQ(answers.value()["c0"]["noul"], 0.5);
}

struct MemoryRow {
  const char* name;
  const char* memory;  // the "memory_bytes" value as JSON, or empty for none
  std::int64_t expected;
};

class ReportedMemory : public FakeWorkerTest, public testing::WithParamInterface<MemoryRow> {};

TEST_P(ReportedMemory, isAWholeNumberOrZero) {
  const std::string memory = GetParam().memory;
  const std::string status =
      memory.empty() ? "{\"loaded\": true}" : "{\"loaded\": true, \"memory_bytes\": " + memory + "}";
  auto worker = workerAnswering("reply('" + status + "\\n')\n");
  ASSERT_TRUE(worker->ensureWorkerRunning().ok());
  EXPECT_EQ(worker->status().memoryBytes, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(VizaWorker, ReportedMemory,
                         testing::Values(MemoryRow{"whole", "123456789", 123456789},
                                         MemoryRow{"fractional", "1234.99", 1234},
                                         MemoryRow{"text", "\"1234\"", 0},
                                         MemoryRow{"null", "null", 0},
                                         MemoryRow{"absent", "", 0}),
                         rowName);

TEST_F(VizaWorkerTest, aFailedStatusExchangeReportsTheKnownFlags) {
  auto worker = workerAnswering(
      "reply('{\"loaded\": true}\\n' if request['action'] == 'load' else '[]\\n')\n");
  ASSERT_TRUE(worker->loadModel(kModel).ok());
  EXPECT_EQ(worker->status(), (WorkerStatus{.isRunning = true,
                                            .isModelLoaded = true,
                                            .memoryBytes = 0,
                                            .isFallback = false}));
}

TEST_F(VizaWorkerTest, aWorkerThatExitsAtOnceLeavesItsWordsInTheLogAndIsStartedAgain) {
  auto worker = workerRunning(
      "import sys\n"
      "sys.stderr.write('worker gave up: no model here\\n')\n"
      "sys.exit(3)\n");
  const auto first = worker->predict(Json::object(), Json::object());
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().is(VizaWorkerErrorCode::emptyResponse));
  EXPECT_EQ(first.error().description, "Empty response from worker");
  EXPECT_NE(log_->tail(5).find("worker gave up: no model here"), std::string::npos) << log_->tail(5);
  EXPECT_FALSE(worker->predict(Json::object(), Json::object()).ok());
  EXPECT_EQ(launcher_->launches, 2);
}

TEST_F(VizaWorkerTest, aMissingScriptIsFoundOutWhenTheWorkerStarts) {
  VizaWorker worker(folder_ / "nowhere" / "viza_worker.py", localaitest::kPython, log_, {},
                    launcher_);
  const auto result = worker.loadModel(kModel);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is(VizaWorkerErrorCode::emptyResponse));
  EXPECT_NE(log_->tail(5).find("viza_worker.py"), std::string::npos) << log_->tail(5);
}

TEST_F(VizaWorkerTest, writingToAWorkerThatClosedItsInputFailsTheRequest) {
  // It stays a moment after closing its input, and is gone soon after: a worker that outlived
  // the failed write would hold the request for the grace its last words get.
  auto worker = workerRunning(
      "import os, time\n"
      "os.close(0)\n"
      "time.sleep(0.5)\n");
  ASSERT_TRUE(worker->ensureWorkerRunning().ok());
  // Large enough not to fit in the pipe whatever the timing: the write meets a closed pipe.
  const auto result =
      worker->predict(Json{{"padding", std::string(1 << 20, 'x')}}, Json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is(VizaWorkerErrorCode::emptyResponse));
}

TEST_F(VizaWorkerTest, aWorkerThatNeverAnswersIsKilledAtTheDeadline) {
  auto worker = workerAnswering("time.sleep(30)\n",
                                {.loadDeadline = 300ms, .requestDeadline = 200ms});
  ASSERT_TRUE(worker->ensureWorkerRunning().ok());
  const auto pid = worker->processId();
  const auto result = worker->loadModel(kModel);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is(VizaWorkerErrorCode::emptyResponse));
  EXPECT_FALSE(worker->isRunning());
  EXPECT_TRUE(platformtest::eventually([&] { return kill(*pid, 0) != 0 && errno == ESRCH; }));
  EXPECT_NE(log_->tail(3).find("deadline"), std::string::npos) << log_->tail(3);
}

TEST_F(VizaWorkerTest, aWorkerThatReadsNothingIsKilledAtTheDeadlineOfTheWrite) {
  auto worker = workerRunning("import time\ntime.sleep(30)\n", {.requestDeadline = 200ms});
  // More than a pipe holds, so the write itself has to wait for the worker.
  const auto result =
      worker->predict(Json{{"padding", std::string(1 << 20, 'x')}}, Json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is(VizaWorkerErrorCode::emptyResponse));
  EXPECT_FALSE(worker->isRunning());
  EXPECT_NE(log_->tail(3).find("took no request"), std::string::npos) << log_->tail(3);
}

TEST_F(VizaWorkerTest, anOverlongReplyLineStopsTheWorker) {
  auto worker = workerAnswering("reply('\"' + 'x' * 5000 + '\"\\n')\n", {.maxReplyBytes = 1024});
  const auto result = worker->predict(Json::object(), Json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is(VizaWorkerErrorCode::emptyResponse));
  EXPECT_FALSE(worker->isRunning());
  EXPECT_NE(log_->tail(3).find("longer than 1024 bytes"), std::string::npos) << log_->tail(3);
}

TEST_F(VizaWorkerTest, predictAndBatchFollowTheWorkersFallbackWord) {
  auto worker = workerAnswering(
      "if request['action'] == 'predict':\n"
      "    reply('{\"answers\": [1], \"fallback\": true}\\n')\n"
      "else:\n"
      "    reply(json.dumps({'results': request['requests'] + [7], 'fallback': False}) + '\\n')\n");
  const auto answers = worker->predict(Json::object(), Json::object());
  ASSERT_TRUE(answers.ok());
  EXPECT_EQ(answers.value(), Json::object());  // not an object: none
  EXPECT_TRUE(worker->isFallbackMode());
  const auto results = worker->batchPredict({Json{{"q", 1}}, Json{{"q", 2}}});
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(results.value(), (std::vector<Json>{Json{{"q", 1}}, Json{{"q", 2}}}));
  EXPECT_FALSE(worker->isFallbackMode());
}

}  // namespace
}  // namespace mivora
