#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ScreenCapture.h"

namespace mivora {

// The windows and pictures the test set; a window without a picture fails with the error the
// test set (else "BadWindow"). Counts the screenshots taken.
class FakeScreenCapture final : public ScreenCapture {
 public:
  bool hasAccess() const override { return access_; }
  void requestAccess() override { ++accessRequests_; }
  std::vector<OnScreenWindow> onScreenWindows() const override {
    std::lock_guard lock(mutex_);
    return windows_;
  }
  WindowScreenshot screenshot(std::uint32_t windowNumber) const override {
    ++screenshots_;
    std::lock_guard lock(mutex_);
    const auto found = images_.find(windowNumber);
    if (found == images_.end()) return {std::nullopt, error_};
    return {found->second, {}};
  }

  void setAccess(bool access) { access_ = access; }
  void setWindows(std::vector<OnScreenWindow> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }
  void setImage(std::uint32_t windowNumber, RgbaImage image) {
    std::lock_guard lock(mutex_);
    images_[windowNumber] = std::move(image);
  }
  void setError(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  int screenshots() const { return screenshots_; }
  int accessRequests() const { return accessRequests_; }

 private:
  std::atomic<bool> access_{true};
  mutable std::atomic<int> screenshots_{0};
  std::atomic<int> accessRequests_{0};
  mutable std::mutex mutex_;
  std::vector<OnScreenWindow> windows_;            // guarded by mutex_
  std::map<std::uint32_t, RgbaImage> images_;      // guarded by mutex_
  std::string error_ = "BadWindow";                // guarded by mutex_
};

}  // namespace mivora
