#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ShortcutRunner.h"

namespace mivora {

// Lists the names it was given, counting the listings, and records the shortcuts it was asked
// to run; every run succeeds.
class FakeShortcutRunner final : public ShortcutRunner {
 public:
  bool run(const std::string& shortcutName) override {
    std::lock_guard lock(mutex_);
    ran_.push_back(shortcutName);
    return true;
  }
  std::vector<std::string> list() override {
    std::lock_guard lock(mutex_);
    ++listings_;
    return names_;
  }

  void setNames(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    names_ = std::move(names);
  }
  std::vector<std::string> ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
  }
  int listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;  // guarded by mutex_
  std::vector<std::string> ran_;    // guarded by mutex_
  int listings_ = 0;                // guarded by mutex_
};

}  // namespace mivora
