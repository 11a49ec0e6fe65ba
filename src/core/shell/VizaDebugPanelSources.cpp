#include "core/localai/MemoryProfiler.h"
#include "core/localai/SearchProfiler.h"
#include "core/localai/VizaCache.h"
#include "core/localai/VizaModelState.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/shell/VizaDebugPanelModel.h"

namespace mivora {

VizaDebugPanelModel::Sources VizaDebugPanelModel::Sources::live() {
  Sources sources;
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
    return WorkerFlags{status.isRunning, status.isModelLoaded};
  };
  sources.unloadModel = [] { VizaRuntimeManager::shared()->unload(/*immediate=*/true); };
  sources.clearCaches = [] { VizaCache::shared()->invalidateAll(); };
  return sources;
}

}  // namespace mivora
