#pragma once

#include <mutex>

#include "platform/Pasteboard.h"

namespace mivora {

// A pasteboard that only this process sees.
class InMemoryPasteboard final : public Pasteboard {
 public:
  void write(const Contents& contents) override {
    std::lock_guard lock(mutex_);
    contents_ = contents;
    ++changeCount_;
  }
  Contents read() const override {
    std::lock_guard lock(mutex_);
    return contents_;
  }

  // How many times the contents were replaced.
  int changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
  }

 private:
  mutable std::mutex mutex_;
  Contents contents_;    // guarded by mutex_
  int changeCount_ = 0;  // guarded by mutex_
};

}  // namespace mivora
