#pragma once

#include <utility>

#include "core/shell/LocalAIHealthMonitor.h"

namespace mivora::shelltest {

// Local AI's health as a test sets it, counting the re-checks it was asked for.
class FakeHealth final : public LocalAIHealthMonitor {
 public:
  LocalAIStatus status() const override { return current; }
  void setStatus(LocalAIStatus status) override { current = std::move(status); }
  void refresh() override { ++refreshes; }

  LocalAIStatus current{LocalAIStatus::State::working, ""};
  int refreshes = 0;
};

}  // namespace mivora::shelltest
