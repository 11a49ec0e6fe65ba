#pragma once

#include <memory>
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
    FailureReport::shared().setLogOutput([kept = kept_.get()](std::string_view line) {
      std::lock_guard lock(kept->mutex);
      kept->lines.emplace_back(line);
    });
  }
  ~FailureLines() { FailureReport::shared().setLogOutput(nullptr); }
  FailureLines(const FailureLines&) = delete;
  FailureLines& operator=(const FailureLines&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(kept_->mutex);
    return kept_->lines;
  }

 private:
  // On the heap: the race checker never sees a std::mutex destroyed, so a lock left on the
  // stack by one test and a store's lock later made at the same address would be one lock to
  // it, and the orders the two tests take them in would look like a cycle.
  struct Kept {
    std::mutex mutex;
    std::vector<std::string> lines;  // guarded by mutex
  };
  std::unique_ptr<Kept> kept_ = std::make_unique<Kept>();
};

}  // namespace mivora::testenv
