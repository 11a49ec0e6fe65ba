#pragma once

#include <atomic>
#include <memory>

#include "core/localai/VizaWorkerProtocol.h"

namespace mivora::probe {

// The worker with its "predict" requests counted, so a run can show which answers came from
// the caches.
class CountingWorker final : public VizaWorkerProtocol {
 public:
  explicit CountingWorker(std::shared_ptr<VizaWorkerProtocol> worker) : worker_(std::move(worker)) {}

  bool isRunning() override { return worker_->isRunning(); }
  VizaWorkerResult<void> ensureWorkerRunning() override { return worker_->ensureWorkerRunning(); }
  VizaWorkerResult<void> loadModel(const VizaModelConfiguration& config) override {
    return worker_->loadModel(config);
  }
  using VizaWorkerProtocol::predict;
  VizaWorkerResult<nlohmann::json> predict(const nlohmann::json& state,
                                           const nlohmann::json& questions,
                                           const std::string& requestId) override {
    ++predictRequests;
    return worker_->predict(state, questions, requestId);
  }
  VizaWorkerResult<std::vector<nlohmann::json>> batchPredict(
      const std::vector<nlohmann::json>& requests) override {
    return worker_->batchPredict(requests);
  }
  void unloadModel() override { worker_->unloadModel(); }
  WorkerStatus status() override { return worker_->status(); }
  void terminate() override { worker_->terminate(); }
  std::optional<std::string> lastLoadError() override { return worker_->lastLoadError(); }

  std::atomic<int> predictRequests = 0;

 private:
  std::shared_ptr<VizaWorkerProtocol> worker_;
};

}  // namespace mivora::probe
