#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaWorkerError.h"
#include "core/localai/WorkerStatus.h"

namespace mivora {

// How the rest of Local AI reaches the worker process. Every call blocks the calling thread for
// the worker's answer, so callers run them off the main thread; requests are served one at a
// time. Any thread.
//
// Implementations overriding the three-argument `predict` bring the two-argument one back into
// scope with `using VizaWorkerProtocol::predict;`.
class VizaWorkerProtocol {
 public:
  virtual ~VizaWorkerProtocol() = default;

  // The worker process exists and runs.
  virtual bool isRunning() = 0;
  // Starts the worker unless it runs.
  virtual VizaWorkerResult<void> ensureWorkerRunning() = 0;
  // Asks the worker to load the model of `config` (its folder and precision). A model that did
  // not load is no failure here: the status and `lastLoadError` tell it.
  virtual VizaWorkerResult<void> loadModel(const VizaModelConfiguration& config) = 0;
  // One "predict" request; the reply's "answers" object (empty when it gave none).
  virtual VizaWorkerResult<nlohmann::json> predict(const nlohmann::json& state,
                                                   const nlohmann::json& questions,
                                                   const std::string& requestId) = 0;
  // One "batch_predict" request; the reply's "results" (empty when it gave none).
  virtual VizaWorkerResult<std::vector<nlohmann::json>> batchPredict(
      const std::vector<nlohmann::json>& requests) = 0;
  // Frees the model of a running worker; never fails, starts nothing.
  virtual void unloadModel() = 0;
  // What the worker reports; never fails and never starts a worker.
  virtual WorkerStatus status() = 0;
  // Stops the worker process and forgets it.
  virtual void terminate() = 0;
  // The worker's explanation of the last failed load; nothing when the last load succeeded.
  // (The health check reads it; a stand-in without loads keeps the default.)
  virtual std::optional<std::string> lastLoadError() { return std::nullopt; }
  // The process that held the loaded model has ended since (it crashed or was killed) and no
  // load has been asked for since: the model is gone until it is loaded again. (A stand-in
  // without a process keeps the default.)
  virtual bool hasLostModel() { return false; }

  // `predict` with a fresh request id, a random UUID in upper case.
  VizaWorkerResult<nlohmann::json> predict(const nlohmann::json& state,
                                           const nlohmann::json& questions);
  // Does nothing: a call through this interface never sends "warm".
  void warm(const std::vector<nlohmann::json>& candidates);
};

}  // namespace mivora
