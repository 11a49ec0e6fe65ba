#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/localai/VizaCache.h"
#include "core/localai/VizaDecisionEngine.h"
#include "core/localai/VizaIntentReranker.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/shell/VizaDebugPanelModel.h"
#include "probe/Commands.h"
#include "probe/CountingWorker.h"

namespace mivora::probe {

// The local-model scoring chain of the launcher (worker, runtime manager, scheduler, caches,
// decision engine, reranker) over a model folder given on the command line: the program's data
// folder is moved to a temporary one whose models folder holds the given folder under the
// preferred model's identifier, so the chain loads it as it would an installed model.
struct LocalAIProbeChain {
  std::shared_ptr<void> dataFolder;  // removed with the last copy
  std::shared_ptr<CountingWorker> worker;
  std::shared_ptr<VizaRuntimeManager> manager;
  std::shared_ptr<VizaCache> cache;
  std::shared_ptr<VizaDecisionEngine> engine;
  std::unique_ptr<VizaIntentReranker> reranker;

  // `--model <folder>` and optionally `--venv <folder>` (else the installed environment).
  static LocalAIProbeChain make(const Arguments& arguments);

  // The debug panel's figures of this chain.
  VizaDebugPanelModel::Sources panelSources() const;
};

}  // namespace mivora::probe
