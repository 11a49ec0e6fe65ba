#include "core/localai/VizaRuntimePolicyManager.h"

#include <algorithm>
#include <utility>

namespace mivora {
namespace {

constexpr std::int64_t kConstrainedMaxCandidates = 10;
constexpr double kConstrainedIdleSeconds = 15;
constexpr double kBatteryMaxIdleSeconds = 60;
constexpr std::int64_t kBatteryMaxConcurrent = 2;

RuntimePolicy constrained(const RuntimePolicy& base) {
  return {.maxCandidates = std::min(base.maxCandidates, kConstrainedMaxCandidates),
          .idleUnloadInterval = kConstrainedIdleSeconds,
          .allowBackgroundInference = false,
          .maxConcurrentInference = 1,
          .preferredQuantization = QuantizationMode::int8};
}

RuntimePolicy onBattery(RuntimePolicy base) {
  base.idleUnloadInterval = std::min(base.idleUnloadInterval, kBatteryMaxIdleSeconds);
  base.maxConcurrentInference = std::min(base.maxConcurrentInference, kBatteryMaxConcurrent);
  base.allowBackgroundInference = false;
  return base;
}

}  // namespace

VizaRuntimePolicyManager::VizaRuntimePolicyManager(std::shared_ptr<MachineConditions> conditions)
    : conditions_(std::move(conditions)),
      basePolicy_(RuntimePolicy::forMemory(conditions_->physicalMemoryBytes())) {}

VizaRuntimePolicyManager::VizaRuntimePolicyManager(RuntimePolicy basePolicy,
                                                   std::shared_ptr<MachineConditions> conditions)
    : conditions_(std::move(conditions)), basePolicy_(basePolicy) {}

RuntimePolicy VizaRuntimePolicyManager::activePolicy(bool isMemoryPressureHigh) const {
  std::lock_guard lock(mutex_);
  if (overridePolicy_) return *overridePolicy_;
  const ThermalState thermal = conditions_->thermalState();
  const bool battery = conditions_->isOnBatteryPower();
  // Pressure and heat come before the battery: they tighten further.
  if (isMemoryPressureHigh || thermal == ThermalState::serious ||
      thermal == ThermalState::critical) {
    return constrained(basePolicy_);
  }
  if (battery) return onBattery(basePolicy_);
  return basePolicy_;
}

void VizaRuntimePolicyManager::setOverridePolicy(std::optional<RuntimePolicy> policy) {
  std::lock_guard lock(mutex_);
  overridePolicy_ = policy;
}

}  // namespace mivora
