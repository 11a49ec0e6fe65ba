#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/InstalledApplications.h"

namespace mivora {

// Serves the applications it was given.
class FakeInstalledApplications final : public InstalledApplications {
 public:
  FakeInstalledApplications(std::vector<InstalledApplication> installed = {},
                            std::vector<InstalledApplication> running = {})
      : installed_(std::move(installed)), running_(std::move(running)) {}

  std::vector<InstalledApplication> installed() const override {
    std::lock_guard lock(mutex_);
    return installed_;
  }
  std::vector<InstalledApplication> running() const override {
    std::lock_guard lock(mutex_);
    return running_;
  }

  void setInstalled(std::vector<InstalledApplication> applications) {
    std::lock_guard lock(mutex_);
    installed_ = std::move(applications);
  }
  void setRunning(std::vector<InstalledApplication> applications) {
    std::lock_guard lock(mutex_);
    running_ = std::move(applications);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<InstalledApplication> installed_;  // guarded by mutex_
  std::vector<InstalledApplication> running_;    // guarded by mutex_
};

}  // namespace mivora
