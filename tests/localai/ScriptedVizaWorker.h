#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/localai/VizaWorkerProtocol.h"

namespace mivora::localaitest {

// A worker that answers "predict" with what the test says and records every request. Its
// exchanges are serial like the real worker's. A test can hold the replies back (`holdReplies`)
// to overlap requests, and waits for a number of "predict" calls to have arrived.
class ScriptedVizaWorker final : public VizaWorkerProtocol {
 public:
  using VizaWorkerProtocol::predict;

  struct Request {
    nlohmann::json state;
    nlohmann::json questions;
  };
  using Answerer = std::function<VizaWorkerResult<nlohmann::json>(const Request&)>;

  // Every "predict" gets this (by default an empty answers object).
  void answerWith(Answerer answerer) {
    const std::scoped_lock lock(mutex_);
    answerer_ = std::move(answerer);
  }
  void answerWith(nlohmann::json answers) {
    answerWith([answers](const Request&) { return VizaWorkerResult<nlohmann::json>(answers); });
  }
  void reportStatus(WorkerStatus status) {
    const std::scoped_lock lock(mutex_);
    status_ = status;
  }

  // The process ends as a crash ends it: the worker no longer runs, and a model it held is lost
  // until it is loaded again.
  void crash() {
    const std::scoped_lock lock(mutex_);
    endLocked();
  }
  // Every "predict" from now on ends the process before its reply, which then fails.
  void crashDuringPredicts() {
    const std::scoped_lock lock(mutex_);
    crashingDuringPredicts_ = true;
  }

  void holdReplies() {
    const std::scoped_lock lock(mutex_);
    holding_ = true;
  }
  void releaseReplies() {
    {
      const std::scoped_lock lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  // Blocks until `count` "predict" calls have been made (the later ones may wait their turn).
  void awaitPredictCalls(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return predictCalls_ >= count; });
  }

  std::vector<Request> requests() const {
    const std::scoped_lock lock(mutex_);
    return requests_;
  }
  int startCount() const {
    const std::scoped_lock lock(mutex_);
    return startCount_;
  }
  int statusCount() const {
    const std::scoped_lock lock(mutex_);
    return statusCount_;
  }
  int terminateCount() const {
    const std::scoped_lock lock(mutex_);
    return terminateCount_;
  }
  int loadCount() const {
    const std::scoped_lock lock(mutex_);
    return loadCount_;
  }

  bool isRunning() override {
    const std::scoped_lock lock(mutex_);
    return status_.isRunning;
  }
  VizaWorkerResult<void> ensureWorkerRunning() override {
    const std::scoped_lock lock(mutex_);
    ++startCount_;
    status_.isRunning = true;
    return {};
  }
  VizaWorkerResult<void> loadModel(const VizaModelConfiguration& /*config*/) override {
    const std::scoped_lock lock(mutex_);
    ++loadCount_;
    status_.isModelLoaded = true;
    lostModel_ = false;
    return {};
  }
  VizaWorkerResult<nlohmann::json> predict(const nlohmann::json& state,
                                           const nlohmann::json& questions,
                                           const std::string& /*requestId*/) override {
    {
      const std::scoped_lock lock(mutex_);
      ++predictCalls_;
    }
    changed_.notify_all();
    const std::scoped_lock exchange(exchangeMutex_);
    std::unique_lock lock(mutex_);
    // The request is on the wire once written: the real client encodes it, so must we.
    const Request request{nlohmann::json::parse(state.dump()),
                          nlohmann::json::parse(questions.dump())};
    requests_.push_back(request);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holding_; });
    if (crashingDuringPredicts_) {
      endLocked();
      return VizaWorkerError::worker(VizaWorkerErrorCode::emptyResponse);
    }
    return answerer_(request);
  }
  VizaWorkerResult<std::vector<nlohmann::json>> batchPredict(
      const std::vector<nlohmann::json>& /*requests*/) override {
    return std::vector<nlohmann::json>{};
  }
  void unloadModel() override {
    const std::scoped_lock lock(mutex_);
    status_.isModelLoaded = false;
  }
  WorkerStatus status() override {
    const std::scoped_lock lock(mutex_);
    ++statusCount_;
    return status_;
  }
  void terminate() override {
    const std::scoped_lock lock(mutex_);
    ++terminateCount_;
    status_ = {};
    lostModel_ = false;
  }
  bool hasLostModel() override {
    const std::scoped_lock lock(mutex_);
    return lostModel_;
  }

 private:
  mutable std::mutex mutex_;
  std::mutex exchangeMutex_;  // one "predict" at a time, like the real worker
  std::condition_variable changed_;
  Answerer answerer_ = [](const Request&) {
    return VizaWorkerResult<nlohmann::json>(nlohmann::json::object());
  };
  void endLocked() {
    status_.isRunning = false;
    lostModel_ = lostModel_ || status_.isModelLoaded;
  }

  WorkerStatus status_;
  bool lostModel_ = false;
  bool crashingDuringPredicts_ = false;
  bool holding_ = false;
  int predictCalls_ = 0;
  int startCount_ = 0;
  int statusCount_ = 0;
  int loadCount_ = 0;
  int terminateCount_ = 0;
  std::vector<Request> requests_;
};

}  // namespace mivora::localaitest
