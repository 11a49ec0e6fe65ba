#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
  std::int64_t changeCount() const override {
    std::lock_guard lock(mutex_);
    return changeCount_;
  }
  std::vector<std::string> types() const override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> types;
    for (const auto& entry : contents_) types.push_back(entry.first);
    return types;
  }

 private:
  mutable std::mutex mutex_;
  Contents contents_;    // guarded by mutex_
  std::int64_t changeCount_ = 0;  // guarded by mutex_
};

}  // namespace mivora
