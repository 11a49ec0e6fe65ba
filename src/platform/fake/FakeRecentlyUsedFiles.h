#pragma once

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/RecentlyUsedFiles.h"

namespace mivora {

// Answers the uses it was given; counts how often it was read.
class FakeRecentlyUsedFiles final : public RecentlyUsedFiles {
 public:
  explicit FakeRecentlyUsedFiles(std::vector<FileUse> uses = {}) : uses_(std::move(uses)) {}

  void setUses(std::vector<FileUse> uses) {
    std::lock_guard lock(mutex_);
    uses_ = std::move(uses);
  }
  int reads() const { return reads_; }

  std::vector<FileUse> uses() const override {
    ++reads_;
    std::lock_guard lock(mutex_);
    return uses_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<FileUse> uses_;  // guarded by mutex_
  mutable std::atomic<int> reads_ = 0;
};

}  // namespace mivora
