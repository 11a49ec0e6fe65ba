#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/localai/VizaModelInstallProvider.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaRuntimePolicyManager.h"
#include "localai/ScriptedVizaWorker.h"
#include "platform/fake/FakeMachineConditions.h"
#include "platform/fake/FakeMemoryPressureSource.h"

namespace mivora::localaitest {

// Says every model is installed unless told otherwise.
class FakeModelInstaller final : public VizaModelInstallProvider {
 public:
  VizaModelResult<void> verifyInstalled(const VizaModelConfiguration& config) const override {
    if (!installed) return VizaModelError::notInstalled(config);
    return {};
  }
  std::atomic<bool> installed = true;
};

// The real runtime manager over a fake worker and installer. Its idle unloads are kept, not
// run, so each `markIdle` shows as one more armed unload; `runArmedUnloads` fires them.
struct LocalAIRuntime {
  LocalAIRuntime() {
    manager = VizaRuntimeManager::create({
        .worker = worker,
        .policyManager = std::make_shared<VizaRuntimePolicyManager>(
            std::make_shared<FakeMachineConditions>()),
        .modelInstaller = installer,
        .memoryPressure = std::make_shared<FakeMemoryPressureSource>(),
        .runAfter = [armed = armedUnloads](std::chrono::milliseconds,
                                           std::function<void()> task) {
          const std::scoped_lock lock(armed->mutex);
          armed->tasks.push_back(std::move(task));
        },
    });
  }

  int idleMarks() const {
    const std::scoped_lock lock(armedUnloads->mutex);
    return static_cast<int>(armedUnloads->tasks.size());
  }
  void runArmedUnloads() {
    std::vector<std::function<void()>> tasks;
    {
      const std::scoped_lock lock(armedUnloads->mutex);
      tasks.swap(armedUnloads->tasks);
    }
    for (auto& task : tasks) task();
  }

  std::shared_ptr<ScriptedVizaWorker> worker = std::make_shared<ScriptedVizaWorker>();
  std::shared_ptr<FakeModelInstaller> installer = std::make_shared<FakeModelInstaller>();
  struct ArmedUnloads {
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;  // guarded by mutex
  };
  std::shared_ptr<ArmedUnloads> armedUnloads = std::make_shared<ArmedUnloads>();
  std::shared_ptr<VizaRuntimeManager> manager;
};

}  // namespace mivora::localaitest
