// The local-AI parts of the program's composition: the install flow, the debug panel and the
// warm-up over the program's installers, runtime manager, worker, caches, profilers, health
// state, pool, applications and file index.
#include "app/context/LiveServices.h"
#include "core/files/FileCandidateProvider.h"
#include "core/localai/LocalAIHealth.h"
#include "core/localai/MemoryProfiler.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/SearchProfiler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaIntentReranker.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaModelState.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/runtime/ThreadPool.h"
#include "core/sources/ApplicationCandidateProvider.h"

namespace mivora {
namespace {

constexpr int kRecentFileCount = 150;  // the files the model is warmed up with

}  // namespace

VizaModelInstallViewModel::Services LiveServices::modelInstall(MainLoop& mainLoop) {
  VizaModelInstallViewModel::Services services;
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

VizaDebugPanelModel::Sources LiveServices::debugPanelSources() {
  VizaDebugPanelModel::Sources sources;
  sources.snapshot = [] { return SearchProfiler::shared().snapshot(); };
  sources.residentMemoryText = [] { return MemoryProfiler::shared().formattedResidentMemory(); };
  sources.modelState = [] {
    return std::string(toString(VizaRuntimeManager::shared()->currentState()));
  };
  sources.engineMode = [] {
    return std::string(toString(VizaRuntimeManager::shared()->currentMode()));
  };
  sources.workerStatus = [] {
    const WorkerStatus status = VizaWorker::shared()->status();
    return VizaDebugPanelModel::WorkerFlags{status.isRunning, status.isModelLoaded};
  };
  sources.unloadModel = [] { VizaRuntimeManager::shared()->unload(/*immediate=*/true); };
  sources.clearCaches = [] { VizaCache::shared()->invalidateAll(); };
  return sources;
}

VizaIntentReranker::WarmUpSources LiveServices::warmUpSources() {
  VizaIntentReranker::WarmUpSources sources;
  sources.applications = [] {
    SearchIntent::Arguments everything;
    everything.action = SearchAction::open;
    everything.confidence = 1;
    return LiveServices::applications()->fetchCandidates(SearchIntent(everything));
  };
  sources.recentFiles = [](int limit) {
    return FileCandidateProvider::shared().recentFiles(limit);
  };
  return sources;
}

void LiveServices::warmUpLocalModel() {
  VizaIntentReranker::shared().prepareForSearch(kRecentFileCount, warmUpSources());
}

}  // namespace mivora
