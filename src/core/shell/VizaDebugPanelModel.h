#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/localai/SearchProfiler.h"
#include "core/shell/BackgroundRunner.h"

namespace mivora {

class MainLoop;

// What the reranker's debug panel shows and does: the model runtime's state and mode, the
// worker's flags, the program's resident memory, the profiler's latencies and counters, and
// three buttons (unload the model, clear the caches, refresh). Nothing in the program opens the
// panel; `mivora-probe local-ai-status` prints the same sections. Main thread.
class VizaDebugPanelModel {
 public:
  struct Row {
    std::string label;
    std::string value;
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Section {
    std::string title;
    std::vector<Row> rows;
    std::vector<std::string> buttons;  // in order, for the controls section
  };
  struct WorkerFlags {
    bool running = false;
    bool modelLoaded = false;
  };

  // Where the figures come from; replaceable in tests.
  struct Sources {
    std::function<SearchDiagnosticsSnapshot()> snapshot;
    std::function<std::string()> residentMemoryText;
    std::function<std::string()> modelState;  // "cold", "idleWarm", …
    std::function<std::string()> engineMode;  // "localAI" or "deterministicOnly"
    // The local model's health as one line; absent while no health state is kept.
    std::function<std::optional<std::string>()> health;
    std::function<WorkerFlags()> workerStatus;  // blocking: asks the worker
    std::function<void()> unloadModel;          // blocking
    std::function<void()> clearCaches;
  };

  static constexpr std::string_view kUnloadButton = "Force Unload Model";
  static constexpr std::string_view kClearCachesButton = "Clear Caches";
  static constexpr std::string_view kRefreshButton = "Refresh Metrics";

  // `changed` runs after every change of what the panel shows. Fills the figures but the
  // worker's, which start as not running and not loaded until the first refresh answers.
  VizaDebugPanelModel(Sources sources, MainLoop& mainLoop, BackgroundRunner runInBackground,
                      std::function<void()> changed = {});
  ~VizaDebugPanelModel();
  VizaDebugPanelModel(const VizaDebugPanelModel&) = delete;
  VizaDebugPanelModel& operator=(const VizaDebugPanelModel&) = delete;

  // Reads the figures again; the worker's flags arrive later, from the background.
  void refresh();
  // Unloads in the background, then refreshes.
  void forceUnload();
  // Empties the local model's caches, then refreshes.
  void clearCaches();

  // "Model Lifecycle & State", "Latency Telemetry", "Throughput & Caching", "Manual Controls".
  std::vector<Section> sections() const;

  // "12.3 ms".
  static std::string latencyText(double milliseconds);
  // A state's name with its first letter upper case and the others lower case: "Idlewarm".
  static std::string stateText(std::string_view stateName);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  Sources sources_;
  MainLoop& mainLoop_;
  BackgroundRunner runInBackground_;
  SearchDiagnosticsSnapshot snapshot_;
  std::string residentMemory_;
  std::string modelState_;

  void readFigures();
  void askWorker();
};

}  // namespace mivora
