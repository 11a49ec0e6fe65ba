#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/localai/ModelReadyResult.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstallProvider.h"
#include "core/localai/VizaModelState.h"
#include "core/localai/VizaRuntimePolicyManager.h"
#include "core/localai/VizaWorkerProtocol.h"
#include "platform/MemoryPressureSource.h"

namespace mivora {

class SearchProfiler;

// Owns the local model's life: makes sure the model is installed, the worker runs and the
// asked configuration is loaded before scoring; notes when the model serves and when it went
// idle; unloads it and stops the worker once it stayed idle for the policy's interval, and at
// once when memory runs short, when it also turns the decision engine to its deterministic mode
// until the pressure is over.
//
// Any thread. One lock guards the state, the pending idle unload and the mode; it is never held
// while the worker works, and the policy manager is asked under it (this lock first).
class VizaRuntimeManager : public std::enable_shared_from_this<VizaRuntimeManager> {
 public:
  // Runs a task on another thread once a delay has passed (none: as soon as it can), never
  // within the call itself.
  using DelayedRunner = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

  struct Services {
    std::shared_ptr<VizaWorkerProtocol> worker;
    std::shared_ptr<VizaRuntimePolicyManager> policyManager;
    std::shared_ptr<const VizaModelInstallProvider> modelInstaller;
    std::shared_ptr<MemoryPressureSource> memoryPressure;
    DelayedRunner runAfter;  // none: the shared pool's timer
    std::function<std::chrono::steady_clock::time_point()> now;  // none: the steady clock
    // Takes how long each load took and the memory around it; none: the process-wide one.
    SearchProfiler* profiler = nullptr;
  };

  // A model whose worker ended is loaded again at most this often...
  static constexpr std::chrono::seconds kReloadInterval{60};
  // ...and no more once this many losses and failed loads came in a row, until it served a
  // request or an `unload` starts afresh.
  static constexpr int kMaxFailuresInARow = 3;

  // Starts in `cold` and `localAI`, takes the idle interval of the policy in force and starts
  // listening to the memory pressure.
  static std::shared_ptr<VizaRuntimeManager> create(Services services);
  ~VizaRuntimeManager();
  VizaRuntimeManager(const VizaRuntimeManager&) = delete;
  VizaRuntimeManager& operator=(const VizaRuntimeManager&) = delete;

  VizaModelState currentState() const;
  DecisionEngineMode currentMode() const;
  // The configuration the worker holds loaded, when the state says one is.
  std::optional<VizaModelConfiguration> loadedConfiguration() const;

  // Blocks until `config` is loaded. A model already loaded with that configuration is used
  // (→ `active`, a pending unload cancelled); one loaded with another is unloaded first. Else
  // checks the files are installed, starts the worker and loads (→ `ready`). A failure of any
  // step leaves `unloaded` and is handed back unchanged: the installer's `VizaModelError` (and
  // then no worker is started) or the worker's error. A worker that answers the load without a
  // model counts as loaded here; the health check finds it out from the worker's status.
  // A model whose worker has ended since (`VizaWorkerProtocol::hasLostModel`) is no longer
  // held: it is loaded again, at most once per `kReloadInterval` and not after
  // `kMaxFailuresInARow` failures in a row; a reload not tried fails with
  // `VizaWorkerError::modelNotReloaded`.
  ModelReadyResult ensureModelReady(const VizaModelConfiguration& config);

  // The model is about to serve: a pending unload is cancelled; `ready` and `idleWarm` become
  // `active`.
  void markActive();
  // The model has served: `active` becomes `idleWarm`, and the unload is armed for the policy's
  // idle interval from now (replacing one armed before; a `ready` model is armed too).
  void markIdle();
  // The model answered a request: the losses and failed reloads before it are forgiven.
  void markServed();
  // Unloads the model and stops the worker at once (→ `unloaded`), loaded or not; a pending
  // unload is cancelled and the count of lost models starts afresh. `immediate` changes
  // nothing; the mode is kept.
  void unload(bool immediate = true);

  void forceMode(DecisionEngineMode mode);
  void restoreLocalAIMode();

  // The idle interval last taken from the policy. Setting it does not touch an armed unload;
  // the next `markIdle` replaces it.
  double idleUnloadSeconds() const;
  void setIdleUnloadSeconds(double seconds);

  // Called after a memory-pressure unload, on that unload's thread: the result caches are
  // emptied there. None at first.
  void setCacheInvalidation(std::function<void()> invalidateCaches);

 private:
  explicit VizaRuntimeManager(Services services);
  void startMonitoringMemoryPressure();
  void handleMemoryPressure(MemoryPressureLevel level);
  void armIdleUnload();               // lock held
  void cancelIdleUnload();            // lock held
  void unloadIfStillIdle(std::uint64_t generation);
  ModelReadyResult loadModel(const VizaModelConfiguration& config, bool unloadFirst);
  void unloadModel();
  void forgetLostModelLocked();                          // lock held
  std::optional<VizaWorkerError> reloadRefusedLocked();  // lock held
  ModelReadyResult loadSteps(const VizaModelConfiguration& config);

  const Services services_;
  std::optional<MemoryPressureSource::ObserverId> pressureObserver_;  // set once by create()

  mutable std::mutex mutex_;
  VizaModelState state_ = VizaModelState::cold;                 // guarded by mutex_
  DecisionEngineMode mode_ = DecisionEngineMode::localAI;       // guarded by mutex_
  std::optional<VizaModelConfiguration> loadedConfiguration_;   // guarded by mutex_
  bool idleUnloadArmed_ = false;                                // guarded by mutex_
  std::uint64_t idleGeneration_ = 0;                            // guarded by mutex_
  double idleUnloadSeconds_ = 90;                               // guarded by mutex_
  std::function<void()> invalidateCaches_;                      // guarded by mutex_
  // Since the worker last lost the model: losses and failed loads in a row, the last reload.
  bool reloadingLostModel_ = false;                             // guarded by mutex_
  int failuresInARow_ = 0;                                      // guarded by mutex_
  std::optional<std::chrono::steady_clock::time_point> lastReload_;  // guarded by mutex_
};

}  // namespace mivora
