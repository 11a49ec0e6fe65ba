// The health state's live checks: the shared settings, installers, runtime manager and worker.
#include "core/localai/LocalAIHealth.h"
#include "core/localai/ModelReadyResult.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/model/UserSettings.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {

LocalAIHealth::Checks LocalAIHealth::Checks::live() {
  Checks checks;
  checks.isEnabled = [] { return UserSettings::shared()->vizaAssistanceEnabled(); };
  checks.isSupported = [] {
    return PlatformSupport::isSupported(VizaModelConfiguration::preferred());
  };
  checks.isInstalled = [] { return LocalAIHealth::isInstalled(); };
  checks.loadAndVerify = [] { return LocalAIHealth::loadAndVerify(); };
  return checks;
}

std::shared_ptr<LocalAIHealth> LocalAIHealth::shared(MainLoop& mainLoop) {
  static const std::shared_ptr<LocalAIHealth> health = make(
      mainLoop, [](std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); },
      Checks::live());
  return health;
}

LocalAIStatus LocalAIHealth::loadAndVerify() {
  return loadAndVerify(*VizaRuntimeManager::shared(), *VizaWorker::shared(),
                       VizaModelConfiguration::preferred());
}

LocalAIStatus LocalAIHealth::loadAndVerify(VizaRuntimeManager& manager, VizaWorkerProtocol& worker,
                                           const VizaModelConfiguration& config) {
  const ModelReadyResult ready = manager.ensureModelReady(config);
  if (!ready) {
    const VizaModelError* model = ready.modelError();
    return LocalAIStatus::notWorking(describeFailure(
        model != nullptr && model->kind == VizaModelError::Kind::notInstalled,
        ready.description()));
  }
  const WorkerStatus status = worker.status();
  if (!status.isRunning || !status.isModelLoaded || status.isFallback) {
    return LocalAIStatus::notWorking(describe(worker.lastLoadError()));
  }
  manager.markIdle();
  return LocalAIStatus::of(LocalAIStatus::State::working);
}

bool LocalAIHealth::isInstalled() {
  return VizaModelInstaller::shared()->checkStatus(VizaModelConfiguration::preferred()).offlineReady &&
         VizaPythonEnvironmentInstaller::shared().isInstalled();
}

}  // namespace mivora
