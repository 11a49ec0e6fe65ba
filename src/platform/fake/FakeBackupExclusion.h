#pragma once

#include <mutex>
#include <vector>

#include "platform/BackupExclusion.h"

namespace mivora {

// Records the files it was asked to mark.
class FakeBackupExclusion final : public BackupExclusion {
 public:
  bool exclude(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    excluded_.push_back(file);
    return true;
  }

  std::vector<std::filesystem::path> excluded() const {
    std::lock_guard lock(mutex_);
    return excluded_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> excluded_;  // guarded by mutex_
};

}  // namespace mivora
