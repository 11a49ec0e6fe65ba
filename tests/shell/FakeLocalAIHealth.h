#pragma once

#include <functional>
#include <map>
#include <utility>

#include "core/shell/LocalAIHealthMonitor.h"

namespace mivora::shelltest {

// Local AI's health as a test sets it, counting the re-checks it was asked for.
class FakeHealth final : public LocalAIHealthMonitor {
 public:
  LocalAIStatus status() const override { return current; }
  void setStatus(LocalAIStatus status) override {
    current = std::move(status);
    for (const auto& [id, changed] : observers) changed(current);
  }
  void refresh() override { ++refreshes; }
  ObserverId observe(std::function<void(const LocalAIStatus&)> changed) override {
    observers.emplace(++lastObserver, std::move(changed));
    return lastObserver;
  }
  void stopObserving(ObserverId id) override { observers.erase(id); }

  LocalAIStatus current{LocalAIStatus::State::working, ""};
  int refreshes = 0;
  std::map<ObserverId, std::function<void(const LocalAIStatus&)>> observers;
  ObserverId lastObserver = 0;
};

}  // namespace mivora::shelltest
