#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/localai/LocalAIHealth.h"
#include "core/localai/LocalAIStatus.h"

namespace mivora {

// The local model's health state. Main thread.
class LocalAIHealthMonitor {
 public:
  virtual ~LocalAIHealthMonitor() = default;
  virtual LocalAIStatus status() const = 0;
  virtual void setStatus(LocalAIStatus status) = 0;
  // Replaces a running check by a new one; returns at once.
  virtual void refresh() = 0;
  using ObserverId = std::uint64_t;
  // `changed` hears of every change of the status until `stopObserving`.
  virtual ObserverId observe(std::function<void(const LocalAIStatus&)> changed) = 0;
  virtual void stopObserving(ObserverId id) = 0;
};

// The program's: the process-wide health state.
class SharedLocalAIHealth final : public LocalAIHealthMonitor {
 public:
  explicit SharedLocalAIHealth(std::shared_ptr<LocalAIHealth> health)
      : health_(std::move(health)) {}
  LocalAIStatus status() const override { return health_->status(); }
  void setStatus(LocalAIStatus status) override { health_->setStatus(std::move(status)); }
  void refresh() override { health_->refresh(); }
  ObserverId observe(std::function<void(const LocalAIStatus&)> changed) override {
    return health_->observe(std::move(changed));
  }
  void stopObserving(ObserverId id) override { health_->stopObserving(id); }

 private:
  std::shared_ptr<LocalAIHealth> health_;
};

}  // namespace mivora
