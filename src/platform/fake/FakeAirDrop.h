#pragma once

#include <mutex>
#include <vector>

#include "platform/AirDrop.h"

namespace mivora {

// An available sender that records the files it was asked to send.
class FakeAirDrop final : public AirDrop {
 public:
  bool isAvailable() const override { return true; }
  bool send(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    sent_.push_back(file);
    return true;
  }
  std::vector<std::filesystem::path> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> sent_;  // guarded by mutex_
};

}  // namespace mivora
