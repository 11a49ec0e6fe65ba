#pragma once

#include <mutex>
#include <vector>

#include "platform/FileRevealer.h"

namespace mivora {

// Records the items it was asked to reveal; always succeeds.
class FakeFileRevealer final : public FileRevealer {
 public:
  bool reveal(const std::filesystem::path& item) override {
    std::lock_guard lock(mutex_);
    revealed_.push_back(item);
    return true;
  }

  std::vector<std::filesystem::path> revealed() const {
    std::lock_guard lock(mutex_);
    return revealed_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> revealed_;  // guarded by mutex_
};

}  // namespace mivora
