#pragma once

#include "core/shell/LocalAIStatus.h"

namespace mivora {

// The local model's health state. Main thread.
class LocalAIHealthMonitor {
 public:
  virtual ~LocalAIHealthMonitor() = default;
  virtual LocalAIStatus status() const = 0;
  virtual void setStatus(LocalAIStatus status) = 0;
  // Replaces a running check by a new one; returns at once.
  virtual void refresh() = 0;
};

// Until the local model exists: always off.
class LocalAIHealthOff final : public LocalAIHealthMonitor {
 public:
  LocalAIStatus status() const override { return {}; }
  void setStatus(LocalAIStatus) override {}
  void refresh() override {}
};

}  // namespace mivora
