// The install flow over the shared installers, runtime manager, health state and pool.
#include "core/localai/LocalAIHealth.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/settings/VizaModelInstallViewModel.h"

namespace mivora {

VizaModelInstallViewModel::Services VizaModelInstallViewModel::Services::live(MainLoop& mainLoop) {
  Services services;
  services.mainLoop = &mainLoop;
  services.background = [](std::function<void()> work) {
    ThreadPool::shared().submit(std::move(work));
  };
  services.isSupported = [](const VizaModelConfiguration& config) {
    return PlatformSupport::isSupported(config);
  };
  services.checkStatus = [](const VizaModelConfiguration& config) {
    return VizaModelInstaller::shared()->checkStatus(config);
  };
  services.isPythonInstalled = [] { return VizaPythonEnvironmentInstaller::shared().isInstalled(); };
  services.unloadModel = [] { VizaRuntimeManager::shared()->unload(/*immediate=*/true); };
  services.installPython = [](const PythonEnvironmentProgressHandler& progress,
                              std::stop_token stop) {
    VizaPythonEnvironmentInstaller::shared().install(progress, std::move(stop));
  };
  services.downloadModel = [](const VizaModelConfiguration& config,
                              const ModelDownloadProgressHandler& progress, std::stop_token stop) {
    return VizaModelInstaller::shared()->downloadModel(config, progress, std::move(stop));
  };
  services.loadAndVerify = [] { return LocalAIHealth::loadAndVerify(); };
  services.refreshHealth = [&mainLoop] { LocalAIHealth::shared(mainLoop)->refresh(); };
  services.preferred = [] { return VizaModelConfiguration::preferred(); };
  return services;
}

}  // namespace mivora
