#include "core/shell/VizaDebugPanelModel.h"

#include <gtest/gtest.h>

#include "core/runtime/ManualMainLoop.h"

namespace mivora {
namespace {

using Row = VizaDebugPanelModel::Row;

// The figures as a test sets them, the worker answering only when the queued job runs.
class VizaDebugPanelModelTest : public ::testing::Test {
 protected:
  VizaDebugPanelModel::Sources sources() {
    VizaDebugPanelModel::Sources s;
    s.snapshot = [this] { return snapshot; };
    s.residentMemoryText = [] { return std::string("Zero KB"); };
    s.modelState = [this] { return state; };
    s.engineMode = [this] { return mode; };
    s.workerStatus = [this] { return worker; };
    s.unloadModel = [this] {
      ++unloads;
      state = "unloaded";
      worker = {};
    };
    s.clearCaches = [this] { ++clears; };
    return s;
  }

  BackgroundRunner queued() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void runJobs() {
    std::vector<std::function<void()>> now;
    now.swap(jobs);
    for (auto& job : now) job();
    loop.runPending();
  }

  static std::string value(const std::vector<VizaDebugPanelModel::Section>& sections,
                           std::string_view label) {
    for (const auto& section : sections) {
      for (const Row& row : section.rows) {
        if (row.label == label) return row.value;
      }
    }
    return "<missing>";
  }

  ManualMainLoop loop;
  std::vector<std::function<void()>> jobs;
  SearchDiagnosticsSnapshot snapshot;
  std::string state = "idleWarm";
  std::string mode = "localAI";
  VizaDebugPanelModel::WorkerFlags worker{true, true};
  int unloads = 0;
  int clears = 0;
};

TEST_F(VizaDebugPanelModelTest, showsTheFourSectionsInOrderWithTheWorkerUnknownUntilItAnswers) {
  snapshot.rerankMs = 12.34;
  snapshot.warmQueryMs = 12.34;
  snapshot.candidateCount = 3;
  snapshot.batchSize = 2;
  int changes = 0;
  VizaDebugPanelModel model(sources(), loop, queued(), [&changes] { ++changes; });
  auto sections = model.sections();
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].title, "Model Lifecycle & State");
  EXPECT_EQ(sections[0].rows,
            (std::vector<Row>{{"State", "Idlewarm"},
                              {"Engine Mode", "localAI"},
                              {"Worker Running", "No"},
                              {"Model Loaded in Worker", "No"},
                              {"Process RSS", "Zero KB"}}));
  EXPECT_EQ(sections[1].title, "Latency Telemetry");
  EXPECT_EQ(sections[1].rows, (std::vector<Row>{{"Model Load Latency", "0.0 ms"},
                                                {"Cold Query Latency", "0.0 ms"},
                                                {"Warm Query Latency", "12.3 ms"},
                                                {"Last Rerank Latency", "12.3 ms"}}));
  EXPECT_EQ(sections[2].title, "Throughput & Caching");
  EXPECT_EQ(sections[2].rows, (std::vector<Row>{{"Candidate Count", "3"},
                                                {"Batch Size", "2"},
                                                {"Cache Hits", "0"},
                                                {"Cache Misses", "0"},
                                                {"Cancelled Requests", "0"}}));
  EXPECT_EQ(sections[3].title, "Manual Controls");
  EXPECT_EQ(sections[3].buttons, (std::vector<std::string>{"Force Unload Model", "Clear Caches",
                                                            "Refresh Metrics"}));

  model.refresh();
  EXPECT_EQ(value(model.sections(), "Worker Running"), "No");  // asked, not answered
  runJobs();
  EXPECT_EQ(value(model.sections(), "Worker Running"), "Yes");
  EXPECT_EQ(value(model.sections(), "Model Loaded in Worker"), "Yes");
  EXPECT_EQ(changes, 2);  // the refresh's figures, then the worker's answer
}

TEST_F(VizaDebugPanelModelTest, clearingCachesKeepsTheStateAndUnloadingShowsUnloaded) {
  VizaDebugPanelModel model(sources(), loop, queued());
  model.clearCaches();
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(value(model.sections(), "State"), "Idlewarm");
  runJobs();

  model.forceUnload();
  EXPECT_EQ(unloads, 0);  // in the background
  runJobs();              // the unload, then its refresh
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(value(model.sections(), "State"), "Unloaded");
  runJobs();  // the refresh's worker question
  EXPECT_EQ(value(model.sections(), "Worker Running"), "No");
}

TEST_F(VizaDebugPanelModelTest, aHealthLineShowsWhenOneIsKeptAndAnswersAfterTheModelEndsAreDropped) {
  VizaDebugPanelModel::Sources withHealth = sources();
  withHealth.health = [] { return std::optional<std::string>("Working"); };
  {
    VizaDebugPanelModel model(withHealth, loop, queued());
    EXPECT_EQ(value(model.sections(), "Local AI"), "Working");
    model.refresh();
  }
  runJobs();  // the answer finds the model gone
  VizaDebugPanelModel without(sources(), loop, queued());
  EXPECT_EQ(value(without.sections(), "Local AI"), "<missing>");
  EXPECT_EQ(VizaDebugPanelModel::latencyText(0.06), "0.1 ms");
  EXPECT_EQ(VizaDebugPanelModel::stateText("cold"), "Cold");
}

}  // namespace
}  // namespace mivora
