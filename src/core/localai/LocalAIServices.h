#pragma once

#include <memory>

#include "core/localai/VizaModelConfiguration.h"
#include "core/model/UserSettings.h"

namespace mivora {

class VizaCache;
class VizaIntentReranker;
class VizaModelInstaller;
class VizaPythonEnvironmentInstaller;
class VizaRuntimeManager;
class VizaWorker;
class VizaWorkerLog;

// The program's local-AI parts, made together once by the program (`LiveServices::localAI`)
// and handed to those that use them: the health checks, the install flow, the debug panel, the
// settings' model section, the launcher's rerank and its warm-up. The probe and the tests make
// their own. Copies share the parts; any thread.
struct LocalAIServices {
  std::shared_ptr<const UserSettings> settings;  // the Local AI switch and the preferred model
  std::shared_ptr<VizaWorkerLog> workerLog;
  std::shared_ptr<VizaWorker> worker;
  std::shared_ptr<VizaModelInstaller> modelInstaller;
  std::shared_ptr<VizaPythonEnvironmentInstaller> pythonInstaller;
  std::shared_ptr<VizaRuntimeManager> runtimeManager;
  std::shared_ptr<VizaCache> cache;
  std::shared_ptr<VizaIntentReranker> reranker;

  // The settings' preferred model, read anew at every call.
  VizaModelConfiguration preferred() const { return VizaModelConfiguration::preferred(*settings); }
};

}  // namespace mivora
