// The local-AI parts of the program's composition: its worker, installers, runtime manager,
// caches and reranker, its health state, and the install flow, the debug panel and the warm-up
// over them, the profilers, the pool, the applications and the file index.
#include "app/context/LiveServices.h"
#include "core/files/FileCandidateProvider.h"
#include "core/localai/LocalAIHealth.h"
#include "core/localai/LocalAIInstallLock.h"
#include "core/localai/LocalAIPaths.h"
#include "core/localai/MemoryProfiler.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/SearchProfiler.h"
#include "core/localai/VizaBatchScheduler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaDecisionEngine.h"
#include "core/localai/VizaIntentReranker.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaModelState.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaRuntimePolicyManager.h"
#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ThreadPool.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "platform/FileDownloader.h"
#include "platform/MachineConditions.h"
#include "platform/MemoryPressureSource.h"
#include "platform/ProcessRunner.h"
#include "platform/WorkerLauncher.h"

namespace mivora {
namespace {

constexpr int kRecentFileCount = 150;  // the files the model is warmed up with

std::shared_ptr<VizaIntentReranker> makeReranker(const LocalAIServices& localAI) {
  auto engine = std::make_shared<VizaDecisionEngine>(VizaDecisionEngine::Services{
      .worker = localAI.worker,
      .runtimeManager = localAI.runtimeManager,
      .batchScheduler = std::make_shared<VizaBatchScheduler>(),
      .cache = localAI.cache,
      .clock = Clock::shared(),
      .settings = localAI.settings,
  });
  return std::make_shared<VizaIntentReranker>(VizaIntentReranker::Services{
      .engine = std::move(engine),
      .retriever = CandidateRetriever(),
      .hybridRanker =
          HybridRanker(HybridRanker::kDefaultWeights, LiveServices::onDeviceMeaning()),
      .settings = localAI.settings,
      .clock = Clock::shared(),
      .profiler = &SearchProfiler::shared(),
      .planIntent =
          [](std::string_view query, Date at) {
            return searchIntent(LiveServices::understanding()->fastPlan(query, at));
          },
  });
}

LocalAIServices makeLocalAI() {
  LocalAIServices localAI;
  localAI.settings = UserSettings::shared();
  localAI.workerLog = std::make_shared<VizaWorkerLog>(localai::workerLogFile());
  localAI.worker =
      std::make_shared<VizaWorker>(std::nullopt, localAI.workerLog, WorkerLauncher::shared());
  const InstallServices install{.lock = std::make_shared<LocalAIInstallLock>(),
                                .downloader = FileDownloader::shared(),
                                .runner = ProcessRunner::shared()};
  localAI.modelInstaller =
      std::make_shared<VizaModelInstaller>(VizaModelInstaller::chosenManifest(), install);
  localAI.pythonInstaller = std::make_shared<VizaPythonEnvironmentInstaller>(install);
  localAI.runtimeManager = VizaRuntimeManager::create({
      .worker = localAI.worker,
      .policyManager = std::make_shared<VizaRuntimePolicyManager>(MachineConditions::shared()),
      .modelInstaller = localAI.modelInstaller,
      .memoryPressure = MemoryPressureSource::shared(),
  });
  localAI.cache = std::make_shared<VizaCache>(
      VizaCache::kSharedQueryCapacity, VizaCache::kSharedQueryTtlSeconds,
      VizaCache::kSharedDecisionCapacity, VizaCache::kSharedDecisionTtlSeconds, Clock::shared());
  // Verdicts cached before a memory-pressure unload would outlive the model that gave them.
  localAI.runtimeManager->setCacheInvalidation([cache = localAI.cache] { cache->invalidateAll(); });
  localAI.reranker = makeReranker(localAI);
  return localAI;
}

}  // namespace

RankerSemantics LiveServices::rankerSemantics() {
  return {
      .isEnabled = [] { return UserSettings::shared()->appleIntelligenceEnabled(); },
      .isAvailable = [] { return LiveServices::semanticMatcher()->hasSentenceEmbedding(); },
      .similarity =
          [](std::string_view query, std::string_view target) {
            return LiveServices::semanticMatcher()->similarity(query, target);
          },
  };
}

HybridRanker::OnDeviceMeaning LiveServices::onDeviceMeaning() {
  return {.isEnabled = [] { return UserSettings::shared()->appleIntelligenceEnabled(); },
          .matcher = []() -> std::shared_ptr<const AppleSemanticMatcher> {
            return LiveServices::semanticMatcher();
          }};
}

const LocalAIServices& LiveServices::localAI() {
  static const LocalAIServices made = makeLocalAI();
  return made;
}

std::shared_ptr<LocalAIHealth> LiveServices::localAIHealth(MainLoop& mainLoop) {
  static const std::shared_ptr<LocalAIHealth> health = LocalAIHealth::make(
      mainLoop, [](std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); },
      LocalAIHealth::Checks::live(localAI()));
  return health;
}

VizaModelInstallViewModel::Services LiveServices::modelInstall(MainLoop& mainLoop) {
  VizaModelInstallViewModel::Services services;
  services.mainLoop = &mainLoop;
  services.background = [](std::function<void()> work) {
    ThreadPool::shared().submit(std::move(work));
  };
  services.isSupported = [](const VizaModelConfiguration& config) {
    return PlatformSupport::isSupported(config, *localAI().modelInstaller);
  };
  services.checkStatus = [](const VizaModelConfiguration& config) {
    return localAI().modelInstaller->checkStatus(config);
  };
  services.isPythonInstalled = [] { return localAI().pythonInstaller->isInstalled(); };
  services.unloadModel = [] { localAI().runtimeManager->unload(/*immediate=*/true); };
  services.installPython = [](const PythonEnvironmentProgressHandler& progress,
                              std::stop_token stop) {
    localAI().pythonInstaller->install(progress, std::move(stop));
  };
  services.downloadModel = [](const VizaModelConfiguration& config,
                              const ModelDownloadProgressHandler& progress, std::stop_token stop) {
    return localAI().modelInstaller->downloadModel(config, progress, std::move(stop));
  };
  services.loadAndVerify = [] { return LocalAIHealth::loadAndVerify(localAI()); };
  services.refreshHealth = [&mainLoop] { localAIHealth(mainLoop)->refresh(); };
  services.preferred = [] { return localAI().preferred(); };
  return services;
}

VizaDebugPanelModel::Sources LiveServices::debugPanelSources() {
  VizaDebugPanelModel::Sources sources;
  sources.snapshot = [] { return SearchProfiler::shared().snapshot(); };
  sources.residentMemoryText = [] { return MemoryProfiler::shared().formattedResidentMemory(); };
  sources.modelState = [] {
    return std::string(toString(localAI().runtimeManager->currentState()));
  };
  sources.engineMode = [] {
    return std::string(toString(localAI().runtimeManager->currentMode()));
  };
  sources.workerStatus = [] {
    const WorkerStatus status = localAI().worker->status();
    return VizaDebugPanelModel::WorkerFlags{status.isRunning, status.isModelLoaded};
  };
  sources.unloadModel = [] { localAI().runtimeManager->unload(/*immediate=*/true); };
  sources.clearCaches = [] { localAI().cache->invalidateAll(); };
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
    return LiveServices::files().recentFiles(limit);
  };
  return sources;
}

void LiveServices::warmUpLocalModel() {
  localAI().reranker->prepareForSearch(kRecentFileCount, warmUpSources());
}

}  // namespace mivora
