#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/localai/VizaWorkerLog.h"
#include "core/localai/VizaWorkerProtocol.h"
#include "platform/WorkerProcess.h"

namespace mivora {

class WorkerLauncher;

// How long the worker may take and how much it may say.
struct VizaWorkerLimits {
  // How long the worker may take to answer "load", and any other request. When it passes the
  // worker is killed and the request fails with `emptyResponse`.
  std::chrono::milliseconds loadDeadline{120'000};
  std::chrono::milliseconds requestDeadline{15'000};
  // A reply line longer than this fails with `emptyResponse` and stops the worker.
  std::size_t maxReplyBytes = std::size_t{16} << 20;
};

// The program's side of the worker process: the local-AI environment's Python running the
// worker script, spoken to in one JSON object per line over its standard input and output, one
// request at a time. Started on demand, started again by the next request after it ended; its
// standard error goes to the worker log, and so does how it ended when it ended by itself or was
// killed (its model is then lost, see `hasLostModel`). Any thread; every request blocks its
// caller.
class VizaWorker final : public VizaWorkerProtocol {
 public:
  using Limits = VizaWorkerLimits;

  // The script at `scriptPath`, else "viza_worker.py" of the resource bundle; the environment's
  // interpreter (localai::pythonInterpreter()), looked for at every start; started through
  // `launcher`. Starts nothing.
  VizaWorker(std::optional<std::filesystem::path> scriptPath, std::shared_ptr<VizaWorkerLog> log,
             std::shared_ptr<WorkerLauncher> launcher);
  // Tests: the given script and interpreter, limits and launcher.
  VizaWorker(std::filesystem::path scriptPath, std::filesystem::path interpreterPath,
             std::shared_ptr<VizaWorkerLog> log, Limits limits,
             std::shared_ptr<WorkerLauncher> launcher);
  ~VizaWorker() override;
  VizaWorker(const VizaWorker&) = delete;
  VizaWorker& operator=(const VizaWorker&) = delete;

  bool isRunning() override;
  VizaWorkerResult<void> ensureWorkerRunning() override;
  VizaWorkerResult<void> loadModel(const VizaModelConfiguration& config) override;
  using VizaWorkerProtocol::predict;
  VizaWorkerResult<nlohmann::json> predict(const nlohmann::json& state,
                                           const nlohmann::json& questions,
                                           const std::string& requestId) override;
  VizaWorkerResult<std::vector<nlohmann::json>> batchPredict(
      const std::vector<nlohmann::json>& requests) override;
  void unloadModel() override;
  WorkerStatus status() override;
  void terminate() override;
  std::optional<std::string> lastLoadError() override;
  bool hasLostModel() override;

  // Sends "warm" when the worker runs with a model loaded; failures are swallowed. Reached only
  // through this type: the interface's `warm` does nothing.
  void warm(const std::vector<nlohmann::json>& candidates);

  // The worker runs without a usable model (its start or load failed, or it said so).
  bool isFallbackMode();
  const std::filesystem::path& workerScriptPath() const { return scriptPath_; }
  // The running worker's process id; nothing when none runs.
  std::optional<int> processId();

 private:
  enum class Deadline { load, request };

  VizaWorkerResult<void> startLocked();  // under mutex_
  void forgetProcessLocked();  // under mutex_
  bool runsLocked();  // under mutex_
  VizaWorkerResult<nlohmann::json> sendCommand(const nlohmann::json& request, Deadline deadline);
  VizaWorkerResult<nlohmann::json> exchangeLocked(const std::string& line, Deadline deadline);
  VizaWorkerResult<std::string> readLineLocked(std::chrono::steady_clock::time_point deadline);
  void stopAfterFailureLocked(std::string_view reason);  // under mutex_
  void retireLocked();  // under mutex_
  void noteEndLocked(std::optional<WorkerProcess::Exit> exit);  // under mutex_
  std::filesystem::path interpreter() const;

  const std::filesystem::path scriptPath_;
  const std::optional<std::filesystem::path> interpreterPath_;
  const std::shared_ptr<VizaWorkerLog> log_;
  const Limits limits_;
  const std::shared_ptr<WorkerLauncher> launcher_;

  std::mutex mutex_;
  std::unique_ptr<WorkerProcess> process_;  // guarded by mutex_
  std::string readBuffer_;  // guarded by mutex_
  bool isModelLoaded_ = false;  // guarded by mutex_
  bool hasLostModel_ = false;  // guarded by mutex_
  bool isFallbackMode_ = false;  // guarded by mutex_
  std::optional<std::string> loadError_;  // guarded by mutex_
};

}  // namespace mivora
