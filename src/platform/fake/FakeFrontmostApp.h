#pragma once

#include <mutex>

#include "platform/FrontmostApp.h"

namespace mivora {

// Answers with the context the test set; empty parts until one is set.
class FakeFrontmostApp final : public FrontmostApp {
 public:
  Context current() const override {
    std::lock_guard lock(mutex_);
    return context_;
  }

  std::optional<FrontWindow> frontWindow() const override {
    std::lock_guard lock(mutex_);
    return frontWindow_;
  }

  void setFrontWindow(std::optional<FrontWindow> window) {
    std::lock_guard lock(mutex_);
    frontWindow_ = std::move(window);
  }

  void set(Context context) {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
  }

 private:
  mutable std::mutex mutex_;
  Context context_;                        // guarded by mutex_
  std::optional<FrontWindow> frontWindow_;  // guarded by mutex_
};

}  // namespace mivora
