// The intent reranker and the debug panel over the real worker script and a fixture model in a
// venv of Debian's python3, through the probe's commands. Skipped without numpy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/PosixProcessRunner.h"

namespace mivora::probe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

bool succeeds(const std::vector<std::string>& arguments) {
  ProcessRunner::Options options;
  options.timeout = 120s;
  return PosixProcessRunner().run(arguments, options).succeeded();
}

class LocalAICommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Whether numpy is installed, without importing it (the tool below imports it anyway).
    if (!succeeds({"/usr/bin/python3", "-c",
                   "import importlib.util, sys; "
                   "sys.exit(importlib.util.find_spec('numpy') is None)"})) {
      return;
    }
    root_ = fs::temp_directory_path() / ("mivora-viza-rerank-" + std::to_string(getpid()));
    made_ = succeeds({"/usr/bin/python3", MIVORA_VIZA_FIXTURE_TOOL, "--venv",
                      (root_ / "venv").string(), (root_ / "model").string()});
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "needs python3-numpy and python3-venv";
  }

  // The probe's report of `arguments` with the suite's model, run in a process of its own: the
  // probe moves the data folder for its run, and the services it starts on the way keep that
  // folder for the rest of their process.
  static json probe(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + (arguments.front() == "viza" ? 2 : 1),
                     {"--model", (root_ / "model").string(), "--venv", (root_ / "venv").string()});
    arguments.insert(arguments.begin(), MIVORA_PROBE_PATH);
    ProcessRunner::Options options;
    options.timeout = 120s;
    const auto run = PosixProcessRunner().run(arguments, options);
    EXPECT_TRUE(run.succeeded()) << run.output;
    return run.succeeded() ? json::parse(run.output) : json::object();
  }

  static inline fs::path root_;
  static inline bool made_ = false;
};

TEST_F(LocalAICommandsTest, theModelPutsTheBudgetFirstAndARepeatIsAnsweredFromTheCache) {
  const json report = probe({"viza", "rerank", "--repeat", "2", "budget", "notes.txt:0.50",
                             "Budget.xlsx:0.45", "=4*4:calculation"});
  EXPECT_EQ(report["source"], "viza");
  const json& order = report["order"];
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0]["id"], "Budget.xlsx");
  EXPECT_EQ(order[0]["why"], "viza");
  EXPECT_EQ(order[1]["id"], "notes.txt");
  EXPECT_FALSE(order[1].contains("why"));
  EXPECT_EQ(order[2]["id"], "=4*4");
  EXPECT_LE(order[2]["score"].get<double>(), order[1]["score"].get<double>());
  EXPECT_EQ(report["runs"][0]["predictRequests"], 1);
  EXPECT_EQ(report["runs"][1]["predictRequests"], 0);
  EXPECT_EQ(report["runs"][1]["order"], order);
}

TEST_F(LocalAICommandsTest, afterARerankThePanelShowsTheWorkerAndTheModelLoaded) {
  const json report = probe({"local-ai-status"});
  EXPECT_EQ(report["rerank"]["source"], "viza");
  const json& sections = report["sections"];
  ASSERT_EQ(sections.size(), 4u);
  auto value = [&sections](const std::string& label) {
    for (const json& section : sections) {
      for (const json& row : section["rows"]) {
        if (row["label"] == label) return row["value"].get<std::string>();
      }
    }
    return std::string("<missing>");
  };
  EXPECT_EQ(value("Worker Running"), "Yes");
  EXPECT_EQ(value("Model Loaded in Worker"), "Yes");
  EXPECT_EQ(value("Engine Mode"), "localAI");
  EXPECT_NE(value("Last Rerank Latency"), "0.0 ms");
  EXPECT_EQ(value("Batch Size"), "2");
}

}  // namespace
}  // namespace mivora::probe
