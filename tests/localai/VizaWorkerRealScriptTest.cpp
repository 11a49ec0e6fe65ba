// The bundle's worker script run by the worker client as the program runs it: a venv of Debian's
// python3 at the local-AI environment's place, and a fixture model written by
// tools/make-viza-fixture-model.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/localai/LocalAIPaths.h"
#include "core/localai/QuantizationMode.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "platform/ScopedEnvironment.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/PosixProcessRunner.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kDebianPython = "/usr/bin/python3";

bool succeeds(const std::vector<std::string>& arguments) {
  ProcessRunner::Options options;
  options.timeout = 120s;
  return PosixProcessRunner().run(arguments, options).succeeded();
}

// The "predict" request as the batch scheduler builds it: the candidates in "state" and one
// "noul" question per candidate, "c0", "c1", ...
json candidatesState(const std::string& query, const std::vector<std::string>& names) {
  json candidates = json::array();
  for (const auto& name : names) {
    candidates.push_back({{"id", "file:/home/user/" + name}, {"type", "file"}, {"name", name},
                          {"is_dir", false}});
  }
  return {{"query", query}, {"candidates", candidates}};
}

json relevanceQuestions(const std::string& query, const std::vector<std::string>& names) {
  json questions = json::object();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string index = std::to_string(i);
    questions["c" + index] = {
        {"type", "noul"},
        {"instructions", "Is `candidates[" + index + "]` (" + names[i] +
                             ") what the user intends to open or find when typing `" + query +
                             "`?"},
        {"criteria",
         {{"true", "This candidate matches the user's intent."},
          {"false", "This candidate does not match."}}}};
  }
  return questions;
}

// The environment and the models live in a data folder of the suite's own, so the other tests'
// home keeps having no local-AI environment.
class VizaWorkerRealScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!succeeds({kDebianPython, "-c", "import numpy"})) return;
    hasNumpy_ = true;
    root_ = fs::temp_directory_path() / ("mivora-viza-real-" + std::to_string(getpid()));
    platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", (root_ / "data").c_str());
    environmentMade_ =
        succeeds({kDebianPython, MIVORA_VIZA_FIXTURE_TOOL, "--venv",
                  localai::pythonEnvironmentFolder().string(), (root_ / "fixture").string()});
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  void SetUp() override {
    if (!hasNumpy_) GTEST_SKIP() << "needs python3-numpy for /usr/bin/python3";
    ASSERT_TRUE(environmentMade_) << "the fixture tool failed";
  }

  static VizaModelConfiguration fixture(const fs::path& folder) {
    return VizaModelConfiguration("orvanta/viza-fixture", "1", QuantizationMode::int4, folder);
  }

  static inline bool hasNumpy_ = false;
  static inline bool environmentMade_ = false;
  static inline fs::path root_;

  platformtest::ScopedEnvironment dataHome_{"XDG_DATA_HOME", (root_ / "data").c_str()};
  std::shared_ptr<VizaWorkerLog> log_ =
      std::make_shared<VizaWorkerLog>(localai::workerLogFile());
};

TEST_F(VizaWorkerRealScriptTest, loadedFixtureModelRanksTheBudgetSheetFarAboveTheNotes) {
  VizaWorker worker(std::nullopt, log_, std::make_shared<PipeWorkerLauncher>());
  ASSERT_TRUE(worker.loadModel(fixture(root_ / "fixture")));

  const WorkerStatus status = worker.status();
  EXPECT_TRUE(status.isRunning);
  EXPECT_TRUE(status.isModelLoaded);
  EXPECT_FALSE(status.isFallback);
  EXPECT_GT(status.memoryBytes, 0);
  EXPECT_EQ(worker.lastLoadError(), std::nullopt);

  const std::vector<std::string> names = {"Budget.xlsx", "notes.txt"};
  const auto answers = worker.predict(candidatesState("budget", names),
                                      relevanceQuestions("budget", names));
  ASSERT_TRUE(answers) << answers.error().description;
  const double sheet = answers.value()["c0"]["noul"].get<double>();
  const double notes = answers.value()["c1"]["noul"].get<double>();
  EXPECT_GE(sheet, 0.65);
  EXPECT_LT(notes, 0.15);
  EXPECT_FALSE(worker.isFallbackMode());
  worker.terminate();
}

TEST_F(VizaWorkerRealScriptTest, truncatedWeightsLeaveTheWorkerInFallbackWithTheReason) {
  const fs::path damaged = root_ / "truncated";
  fs::remove_all(damaged);
  fs::copy(root_ / "fixture", damaged);
  fs::resize_file(damaged / "model.safetensors", fs::file_size(damaged / "model.safetensors") / 2);

  VizaWorker worker(std::nullopt, log_, std::make_shared<PipeWorkerLauncher>());
  ASSERT_TRUE(worker.loadModel(fixture(damaged)));  // a model that did not load is no failure

  const WorkerStatus status = worker.status();
  EXPECT_TRUE(status.isRunning);
  EXPECT_FALSE(status.isModelLoaded);
  EXPECT_TRUE(status.isFallback);
  ASSERT_TRUE(worker.lastLoadError());
  EXPECT_NE(worker.lastLoadError()->find("safetensors"), std::string::npos);
  worker.terminate();
}

}  // namespace
}  // namespace mivora
