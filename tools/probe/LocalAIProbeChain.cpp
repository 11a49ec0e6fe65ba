#include "probe/LocalAIProbeChain.h"

#include <stdlib.h>

#include <filesystem>

#include "app/context/LiveServices.h"
#include "core/localai/LocalAIPaths.h"
#include "core/localai/MemoryProfiler.h"
#include "core/localai/SearchProfiler.h"
#include "core/localai/VizaBatchScheduler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstallProvider.h"
#include "core/localai/VizaRuntimePolicyManager.h"
#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "core/model/MivoraResources.h"
#include "core/model/UserSettings.h"
#include "core/ranking/CandidateRetriever.h"
#include "core/ranking/HybridRanker.h"
#include "core/runtime/Clock.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "platform/MachineConditions.h"
#include "platform/MemoryPressureSource.h"
#include "platform/WorkerLauncher.h"

namespace mivora::probe {
namespace {

namespace fs = std::filesystem;

// A folder with the worker's files counts as installed; the fixture models carry no manifest.
class ModelFolderFiles final : public VizaModelInstallProvider {
 public:
  VizaModelResult<void> verifyInstalled(const VizaModelConfiguration& config) const override {
    for (const char* file : {"config.json", "vocab.txt", "model.safetensors"}) {
      if (!fs::exists(config.localPath / file)) return VizaModelError::notInstalled(config);
    }
    return {};
  }
};

// Moves the data folder to a fresh temporary one holding `model` as the preferred model; the
// folder goes when the returned handle does.
std::shared_ptr<void> useModelFolder(const fs::path& model) {
  std::string pattern = (fs::temp_directory_path() / "mivora-probe-data-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw UsageError("cannot make a temporary data folder");
  auto folder = std::shared_ptr<void>(new fs::path(pattern), [](void* path) {
    std::error_code ignored;
    fs::remove_all(*static_cast<fs::path*>(path), ignored);
    delete static_cast<fs::path*>(path);
  });
  setenv("XDG_DATA_HOME", pattern.c_str(), 1);
  const fs::path link = localai::modelsFolder() /
                        VizaModelConfiguration::preferred(*UserSettings::shared()).identifier;
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(fs::absolute(model), link);
  return folder;
}

}  // namespace

LocalAIProbeChain LocalAIProbeChain::make(const Arguments& arguments) {
  const fs::path model = requiredOption(arguments, "--model");
  if (!fs::is_directory(model)) throw UsageError("no model folder at " + model.string());
  // The interpreter is found before the data folder moves.
  const fs::path interpreter = option(arguments, "--venv")
                                   ? fs::path(*option(arguments, "--venv")) / "bin/python3"
                                   : localai::pythonInterpreter();
  std::shared_ptr<void> dataFolder = useModelFolder(model);
  const fs::path script =
      MivoraResources::bundle().url("viza_worker", "py").value_or("viza_worker.py");

  LocalAIProbeChain chain;
  chain.dataFolder = std::move(dataFolder);
  chain.worker = std::make_shared<CountingWorker>(
      std::make_shared<VizaWorker>(script, interpreter,
                                   std::make_shared<VizaWorkerLog>(localai::workerLogFile()),
                                   VizaWorker::Limits{}, WorkerLauncher::shared()));
  chain.manager = VizaRuntimeManager::create(
      {.worker = chain.worker,
       .policyManager = std::make_shared<VizaRuntimePolicyManager>(MachineConditions::shared()),
       .modelInstaller = std::make_shared<ModelFolderFiles>(),
       .memoryPressure = MemoryPressureSource::shared()});
  chain.cache = std::make_shared<VizaCache>(
      VizaCache::kSharedQueryCapacity, VizaCache::kSharedQueryTtlSeconds,
      VizaCache::kSharedDecisionCapacity, VizaCache::kSharedDecisionTtlSeconds, Clock::shared());
  chain.engine = std::make_shared<VizaDecisionEngine>(
      VizaDecisionEngine::Services{.worker = chain.worker,
                                   .runtimeManager = chain.manager,
                                   .batchScheduler = std::make_shared<VizaBatchScheduler>(),
                                   .cache = chain.cache,
                                   .clock = Clock::shared(),
                                   .settings = UserSettings::shared()});
  chain.reranker = std::make_unique<VizaIntentReranker>(VizaIntentReranker::Services{
      .engine = chain.engine,
      .retriever = CandidateRetriever(),
      .hybridRanker =
          HybridRanker(HybridRanker::kDefaultWeights, LiveServices::onDeviceMeaning()),
      .settings = UserSettings::shared(),
      .clock = Clock::shared(),
      .profiler = &SearchProfiler::shared(),
      .planIntent =
          [](std::string_view query, Date at) {
            return searchIntent(LiveServices::understanding()->fastPlan(query, at));
          },
  });
  return chain;
}

VizaDebugPanelModel::Sources LocalAIProbeChain::panelSources() const {
  VizaDebugPanelModel::Sources sources = LiveServices::debugPanelSources();
  sources.modelState = [manager = manager] {
    return std::string(toString(manager->currentState()));
  };
  sources.engineMode = [manager = manager] {
    return std::string(toString(manager->currentMode()));
  };
  sources.workerStatus = [worker = worker] {
    const WorkerStatus status = worker->status();
    return VizaDebugPanelModel::WorkerFlags{status.isRunning, status.isModelLoaded};
  };
  sources.unloadModel = [manager = manager] { manager->unload(); };
  sources.clearCaches = [cache = cache] { cache->invalidateAll(); };
  return sources;
}

}  // namespace mivora::probe
