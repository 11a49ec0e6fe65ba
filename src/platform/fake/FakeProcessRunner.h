#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ProcessRunner.h"

namespace mivora {

// Starts nothing: answers each run from a script and records the arguments it was given. A
// run nobody scripted finds no program, as a tool missing from PATH.
class FakeProcessRunner final : public ProcessRunner {
 public:
  // A tool that printed `output` and exited with `status`.
  static Result exited(int status, std::string output = {}) {
    return {.launched = true, .exitStatus = status, .output = std::move(output)};
  }
  // A tool that had printed `output` and was still running at the time-out, and was ended.
  static Result timedOutRun(std::string output = {}) {
    return {.launched = true, .timedOut = true, .signal = SIGTERM, .output = std::move(output)};
  }

  // Runs whose arguments begin with `prefix` answer `result`; the latest matching script wins.
  void script(std::vector<std::string> prefix, Result result) {
    std::lock_guard lock(mutex_);
    scripts_.emplace_back(std::move(prefix), std::move(result));
  }

  Result run(const std::vector<std::string>& arguments, const Options& options) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(arguments);
    timeouts_.push_back(options.timeout);
    const auto match = std::find_if(scripts_.rbegin(), scripts_.rend(), [&](const auto& entry) {
      const auto& prefix = entry.first;
      return prefix.size() <= arguments.size() &&
             std::equal(prefix.begin(), prefix.end(), arguments.begin());
    });
    return match == scripts_.rend() ? Result{} : match->second;
  }

  // The argument vectors of every run, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The time-out of every run, in order.
  std::vector<std::chrono::milliseconds> timeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::vector<std::string>, Result>> scripts_;  // guarded by mutex_
  std::vector<std::vector<std::string>> calls_;                        // guarded by mutex_
  std::vector<std::chrono::milliseconds> timeouts_;                    // guarded by mutex_
};

}  // namespace mivora
