#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/FileSystemWatcher.h"

namespace mivora::storetest {

// Collects what a file-system watcher delivers and lets the test wait for it.
class DeliveryRecorder {
 public:
  // How long a test waits for something the system should report well within a second.
  static constexpr std::chrono::seconds kPatience{10};

  void onChange(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    batches_.push_back(paths);
    changed_.notify_all();
  }
  void onOverflow() {
    std::lock_guard lock(mutex_);
    ++overflows_;
    changed_.notify_all();
  }

  // True once every given path was reported; false when patience ran out.
  bool waitForPaths(const std::vector<std::string>& paths) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      return std::ranges::all_of(paths, [&](const std::string& path) { return reported(path); });
    });
  }
  bool waitForBatches(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return batches_.size() >= count; });
  }
  bool waitForOverflows(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return overflows_ >= count; });
  }

  std::vector<std::vector<std::string>> batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  std::size_t overflows() const {
    std::lock_guard lock(mutex_);
    return overflows_;
  }

 private:
  bool reported(const std::string& path) const {  // mutex_ held
    return std::ranges::any_of(batches_, [&](const std::vector<std::string>& batch) {
      return std::ranges::find(batch, path) != batch.end();
    });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> batches_;  // guarded by mutex_
  std::size_t overflows_ = 0;                      // guarded by mutex_
};

// A watcher over the system's own event stream, its deliveries recorded.
struct LiveWatcher {
  static constexpr double kLatencySeconds = 0.1;

  explicit LiveWatcher(const std::filesystem::path& root)
      : watcher(
            {root.string()}, kLatencySeconds,
            [this](const std::vector<std::string>& paths) { recorder.onChange(paths); },
            [this] { recorder.onOverflow(); }) {}
  DeliveryRecorder recorder;
  FileSystemWatcher watcher;
};

}  // namespace mivora::storetest
