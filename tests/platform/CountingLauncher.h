#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WorkerLauncher.h"
#include "platform/linux/PipeWorkerLauncher.h"

namespace mivora::platformtest {

// Starts programs as the program does, counting every start it is asked for (those that fail
// as well) and keeping the process ids of those that started.
class CountingLauncher final : public WorkerLauncher {
 public:
  Launched launch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  ErrorOutput errorOutput) override {
    Launched launched = inner_.launch(program, arguments, std::move(errorOutput));
    std::lock_guard lock(mutex_);
    ++asked_;
    if (const auto* process = std::get_if<std::unique_ptr<WorkerProcess>>(&launched)) {
      started_.push_back((*process)->processId());
    }
    return launched;
  }
  bool isExecutable(const std::filesystem::path& path) override {
    return inner_.isExecutable(path);
  }

  int asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::vector<int> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  PipeWorkerLauncher inner_;
  mutable std::mutex mutex_;
  int asked_ = 0;                 // guarded by mutex_
  std::vector<int> started_;      // guarded by mutex_
};

}  // namespace mivora::platformtest
