#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/FailureReport.h"

namespace mivora::testenv {

// Keeps the lines the shared failure report hands to its log while it exists.
class FailureLines {
 public:
  FailureLines() {
    FailureReport::shared().setLogOutput([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~FailureLines() { FailureReport::shared().setLogOutput(nullptr); }
  FailureLines(const FailureLines&) = delete;
  FailureLines& operator=(const FailureLines&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;  // guarded by mutex_
};

}  // namespace mivora::testenv
