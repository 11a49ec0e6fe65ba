#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "core/localai/VizaWorkerProtocol.h"

namespace mivora::localaitest {

// A worker that keeps count of what it was asked and answers as the test set; no process.
class FakeVizaWorker final : public VizaWorkerProtocol {
 public:
  using VizaWorkerProtocol::predict;

  bool isRunning() override {
    std::lock_guard lock(mutex_);
    return running_;
  }
  VizaWorkerResult<void> ensureWorkerRunning() override {
    std::lock_guard lock(mutex_);
    ++startChecks_;
    if (startError_) return *startError_;
    if (!running_) ++starts_;
    running_ = true;
    return {};
  }
  VizaWorkerResult<void> loadModel(const VizaModelConfiguration& config) override {
    std::lock_guard lock(mutex_);
    loads_.push_back(config);
    loaded_ = true;
    return {};
  }
  VizaWorkerResult<nlohmann::json> predict(const nlohmann::json&, const nlohmann::json&,
                                           const std::string&) override {
    return nlohmann::json::object();
  }
  VizaWorkerResult<std::vector<nlohmann::json>> batchPredict(
      const std::vector<nlohmann::json>&) override {
    return std::vector<nlohmann::json>{};
  }
  void unloadModel() override {
    std::lock_guard lock(mutex_);
    ++unloads_;
    loaded_ = false;
  }
  WorkerStatus status() override {
    std::lock_guard lock(mutex_);
    return {.isRunning = running_, .isModelLoaded = loaded_};
  }
  void terminate() override {
    std::lock_guard lock(mutex_);
    ++terminations_;
    running_ = false;
    loaded_ = false;
  }

  void failStartsWith(VizaWorkerError error) {
    std::lock_guard lock(mutex_);
    startError_ = std::move(error);
  }
  int startChecks() const { std::lock_guard lock(mutex_); return startChecks_; }
  int starts() const { std::lock_guard lock(mutex_); return starts_; }
  std::vector<VizaModelConfiguration> loads() const { std::lock_guard lock(mutex_); return loads_; }
  int unloads() const { std::lock_guard lock(mutex_); return unloads_; }
  int terminations() const { std::lock_guard lock(mutex_); return terminations_; }

 private:
  mutable std::mutex mutex_;
  bool running_ = false;                          // guarded by mutex_
  bool loaded_ = false;                           // guarded by mutex_
  std::optional<VizaWorkerError> startError_;     // guarded by mutex_
  int startChecks_ = 0;                           // guarded by mutex_
  int starts_ = 0;                                // guarded by mutex_
  std::vector<VizaModelConfiguration> loads_;     // guarded by mutex_
  int unloads_ = 0;                               // guarded by mutex_
  int terminations_ = 0;                          // guarded by mutex_
};

}  // namespace mivora::localaitest
