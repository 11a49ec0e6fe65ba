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

  void set(Context context) {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
  }

 private:
  mutable std::mutex mutex_;
  Context context_;  // guarded by mutex_
};

}  // namespace mivora
