#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ShortcutRunner.h"

namespace mivora {

// Records the shortcuts it was asked to run; every run succeeds.
class FakeShortcutRunner final : public ShortcutRunner {
 public:
  bool run(const std::string& shortcutName) override {
    std::lock_guard lock(mutex_);
    ran_.push_back(shortcutName);
    return true;
  }
  std::vector<std::string> ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> ran_;  // guarded by mutex_
};

}  // namespace mivora
