// The health state's live checks: the program's settings, installers, runtime manager and worker.
#include "core/localai/LocalAIHealth.h"
#include "core/localai/LocalAIServices.h"
#include "core/localai/ModelReadyResult.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/model/UserSettings.h"

namespace mivora {

LocalAIHealth::Checks LocalAIHealth::Checks::live(const LocalAIServices& localAI) {
  Checks checks;
  checks.isEnabled = [settings = localAI.settings] { return settings->vizaAssistanceEnabled(); };
  checks.isSupported = [localAI] {
    return PlatformSupport::isSupported(localAI.preferred(), *localAI.modelInstaller);
  };
  checks.isInstalled = [localAI] { return LocalAIHealth::isInstalled(localAI); };
  checks.loadAndVerify = [localAI] { return LocalAIHealth::loadAndVerify(localAI); };
  return checks;
}

LocalAIStatus LocalAIHealth::loadAndVerify(const LocalAIServices& localAI) {
  return loadAndVerify(*localAI.runtimeManager, *localAI.worker, localAI.preferred());
}

LocalAIStatus LocalAIHealth::loadAndVerify(VizaRuntimeManager& manager, VizaWorkerProtocol& worker,
                                           const VizaModelConfiguration& config) {
  const ModelReadyResult ready = manager.ensureModelReady(config);
  // The worker ended and its model comes back at the first search once its minute is over:
  // Local AI waits, and only losses and failed loads three in a row say it does not start.
  const VizaWorkerError* refused = ready.workerError();
  if (refused != nullptr && refused->isReloadNotYetDue()) {
    return LocalAIStatus::of(LocalAIStatus::State::working);
  }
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

bool LocalAIHealth::isInstalled(const LocalAIServices& localAI) {
  return localAI.modelInstaller->checkStatus(localAI.preferred()).offlineReady &&
         localAI.pythonInstaller->isInstalled();
}

}  // namespace mivora
