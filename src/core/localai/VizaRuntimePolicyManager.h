#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/localai/RuntimePolicy.h"
#include "platform/MachineConditions.h"

namespace mivora {

// The runtime policy in force: a base chosen once from the machine's memory, tightened at each
// question when the machine runs hot, the caller reports memory pressure, or it runs on
// battery. Any thread; the conditions are read under the manager's lock, which is taken after
// the runtime manager's, never before.
class VizaRuntimePolicyManager {
 public:
  // The base for the machine's physical memory.
  explicit VizaRuntimePolicyManager(std::shared_ptr<MachineConditions> conditions);
  // A given base.
  VizaRuntimePolicyManager(RuntimePolicy basePolicy, std::shared_ptr<MachineConditions> conditions);

  // Heat (serious or critical) or pressure: at most 10 candidates, 15 s, nothing in the
  // background, one at a time, int8. Else on battery: at most 60 s and 2 at once, nothing in the
  // background. Else the base. An override, when set, is returned as it is.
  RuntimePolicy activePolicy(bool isMemoryPressureHigh) const;
  // Sets the override, or clears it with nullopt.
  void setOverridePolicy(std::optional<RuntimePolicy> policy);
  RuntimePolicy basePolicy() const { return basePolicy_; }

 private:
  const std::shared_ptr<MachineConditions> conditions_;
  const RuntimePolicy basePolicy_;
  mutable std::mutex mutex_;
  std::optional<RuntimePolicy> overridePolicy_;  // guarded by mutex_
};

}  // namespace mivora
