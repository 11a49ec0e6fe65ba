#include "core/localai/VizaRuntimeManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/localai/MemoryProfiler.h"
#include "core/localai/SearchProfiler.h"
#include "core/runtime/PoolTimer.h"

namespace mivora {
namespace {

bool holdsModel(VizaModelState state) {
  return state == VizaModelState::ready || state == VizaModelState::active ||
         state == VizaModelState::idleWarm;
}

std::chrono::milliseconds millisecondsOf(double seconds) {
  return std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000));
}

VizaRuntimeManager::Services withDefaults(VizaRuntimeManager::Services services) {
  if (!services.profiler) services.profiler = &SearchProfiler::shared();
  if (!services.runAfter) {
    services.runAfter = [](std::chrono::milliseconds delay, std::function<void()> task) {
      PoolTimer::shared().submitAfter(delay, std::move(task));
    };
  }
  if (!services.now) services.now = [] { return std::chrono::steady_clock::now(); };
  return services;
}

}  // namespace

VizaRuntimeManager::VizaRuntimeManager(Services services)
    : services_(withDefaults(std::move(services))),
      idleUnloadSeconds_(services_.policyManager->activePolicy(false).idleUnloadInterval) {}

std::shared_ptr<VizaRuntimeManager> VizaRuntimeManager::create(Services services) {
  std::shared_ptr<VizaRuntimeManager> manager(new VizaRuntimeManager(std::move(services)));
  manager->startMonitoringMemoryPressure();
  return manager;
}

// An armed unload finds the manager gone and ends.
VizaRuntimeManager::~VizaRuntimeManager() {
  if (pressureObserver_) services_.memoryPressure->removeObserver(*pressureObserver_);
}

VizaModelState VizaRuntimeManager::currentState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

DecisionEngineMode VizaRuntimeManager::currentMode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

std::optional<VizaModelConfiguration> VizaRuntimeManager::loadedConfiguration() const {
  std::lock_guard lock(mutex_);
  return loadedConfiguration_;
}

ModelReadyResult VizaRuntimeManager::ensureModelReady(const VizaModelConfiguration& config) {
  // Asked before the lock: it waits for a request in flight.
  const bool lost = services_.worker->hasLostModel();
  bool unloadFirst = false;
  {
    std::lock_guard lock(mutex_);
    if (holdsModel(state_) && lost) forgetLostModelLocked();
    if (holdsModel(state_)) {
      cancelIdleUnload();
      if (loadedConfiguration_ == config) {
        state_ = VizaModelState::active;
        return {};
      }
      // Another configuration is loaded: the one asked for replaces it, so a switch of model
      // takes effect at the next request instead of at the next unload.
      unloadFirst = true;
      loadedConfiguration_.reset();
    }
    if (reloadingLostModel_) {
      if (auto refused = reloadRefusedLocked()) return *refused;
    }
    // A load under way does not stop a second one; the worker serves them one after the other.
    state_ = VizaModelState::loading;
  }
  return loadModel(config, unloadFirst);
}

// The worker ended with the model: it is held no longer, and that counts as a failure.
void VizaRuntimeManager::forgetLostModelLocked() {
  cancelIdleUnload();
  state_ = VizaModelState::unloaded;
  loadedConfiguration_.reset();
  reloadingLostModel_ = true;
  ++failuresInARow_;
}

std::optional<VizaWorkerError> VizaRuntimeManager::reloadRefusedLocked() {
  if (failuresInARow_ >= kMaxFailuresInARow) return VizaWorkerError::modelNotReloaded(true);
  const auto now = services_.now();
  if (lastReload_ && now - *lastReload_ < kReloadInterval) {
    return VizaWorkerError::modelNotReloaded(false);
  }
  lastReload_ = now;
  return std::nullopt;
}

ModelReadyResult VizaRuntimeManager::loadModel(const VizaModelConfiguration& config,
                                               bool unloadFirst) {
  if (unloadFirst) services_.worker->unloadModel();
  const std::int64_t memoryBefore = MemoryProfiler::shared().currentResidentMemoryBytes();
  const auto start = std::chrono::steady_clock::now();
  ModelReadyResult result = loadSteps(config);
  if (result) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    services_.profiler->recordModelLoad(took.count(), memoryBefore,
                                        MemoryProfiler::shared().currentResidentMemoryBytes());
  }
  std::lock_guard lock(mutex_);
  state_ = result ? VizaModelState::ready : VizaModelState::unloaded;
  loadedConfiguration_ = result ? std::optional(config) : std::nullopt;
  if (!result && reloadingLostModel_) ++failuresInARow_;
  return result;
}

ModelReadyResult VizaRuntimeManager::loadSteps(const VizaModelConfiguration& config) {
  if (auto installed = services_.modelInstaller->verifyInstalled(config); !installed) {
    return installed.error();
  }
  if (auto running = services_.worker->ensureWorkerRunning(); !running) return running.error();
  if (auto loaded = services_.worker->loadModel(config); !loaded) return loaded.error();
  return {};
}

void VizaRuntimeManager::markActive() {
  std::lock_guard lock(mutex_);
  cancelIdleUnload();
  if (state_ == VizaModelState::idleWarm || state_ == VizaModelState::ready) {
    state_ = VizaModelState::active;
  }
}

void VizaRuntimeManager::markIdle() {
  std::lock_guard lock(mutex_);
  if (state_ == VizaModelState::active) state_ = VizaModelState::idleWarm;
  armIdleUnload();
}

void VizaRuntimeManager::markServed() {
  std::lock_guard lock(mutex_);
  reloadingLostModel_ = false;
  failuresInARow_ = 0;
}

void VizaRuntimeManager::unload(bool /*immediate*/) {
  {
    std::lock_guard lock(mutex_);
    reloadingLostModel_ = false;
    failuresInARow_ = 0;
    lastReload_.reset();
  }
  unloadModel();
}

// The idle and memory-pressure unloads keep the count of lost models.
void VizaRuntimeManager::unloadModel() {
  {
    std::lock_guard lock(mutex_);
    cancelIdleUnload();
  }
  services_.worker->unloadModel();
  services_.worker->terminate();
  services_.profiler->recordUnload(MemoryProfiler::shared().currentResidentMemoryBytes());
  std::lock_guard lock(mutex_);
  state_ = VizaModelState::unloaded;
  loadedConfiguration_.reset();
}

void VizaRuntimeManager::forceMode(DecisionEngineMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void VizaRuntimeManager::restoreLocalAIMode() { forceMode(DecisionEngineMode::localAI); }

double VizaRuntimeManager::idleUnloadSeconds() const {
  std::lock_guard lock(mutex_);
  return idleUnloadSeconds_;
}

void VizaRuntimeManager::setIdleUnloadSeconds(double seconds) {
  std::lock_guard lock(mutex_);
  idleUnloadSeconds_ = seconds;
}

void VizaRuntimeManager::setCacheInvalidation(std::function<void()> invalidateCaches) {
  std::lock_guard lock(mutex_);
  invalidateCaches_ = std::move(invalidateCaches);
}

// Each arming has its number; a waking unload acts only if its number is still the armed one.
void VizaRuntimeManager::armIdleUnload() {
  idleUnloadSeconds_ = services_.policyManager->activePolicy(false).idleUnloadInterval;
  const std::uint64_t generation = ++idleGeneration_;
  idleUnloadArmed_ = true;
  services_.runAfter(millisecondsOf(idleUnloadSeconds_),
                     [weak = weak_from_this(), generation] {
                       if (const auto self = weak.lock()) self->unloadIfStillIdle(generation);
                     });
}

void VizaRuntimeManager::cancelIdleUnload() {
  idleUnloadArmed_ = false;
  ++idleGeneration_;
}

void VizaRuntimeManager::unloadIfStillIdle(std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    if (!idleUnloadArmed_ || generation != idleGeneration_) return;
  }
  unloadModel();
}

void VizaRuntimeManager::startMonitoringMemoryPressure() {
  pressureObserver_ = services_.memoryPressure->addObserver(
      [weak = weak_from_this(), runAfter = services_.runAfter](MemoryPressureLevel level) {
        auto self = weak.lock();
        if (!self) return;
        self->handleMemoryPressure(level);
        // The manager must not end inside the source's call, whose removal waits for it.
        runAfter(std::chrono::milliseconds::zero(), [last = std::move(self)] {});
      });
}

void VizaRuntimeManager::handleMemoryPressure(MemoryPressureLevel level) {
  if (level == MemoryPressureLevel::normal) {
    restoreLocalAIMode();
    return;
  }
  forceMode(DecisionEngineMode::deterministicOnly);
  {
    std::lock_guard lock(mutex_);
    cancelIdleUnload();
  }
  services_.runAfter(std::chrono::milliseconds::zero(), [self = shared_from_this()] {
    self->unloadModel();
    std::function<void()> invalidateCaches;
    {
      std::lock_guard lock(self->mutex_);
      invalidateCaches = self->invalidateCaches_;
    }
    if (invalidateCaches) invalidateCaches();
  });
}

}  // namespace mivora
