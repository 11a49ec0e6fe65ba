#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/localai/LocalAIHealth.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "localai/TestInstallServices.h"
#include "core/shell/settings/VizaModelInstallViewModel.h"
#include "localai/LoopbackServer.h"

namespace mivora {
class MainLoop;
class VizaRuntimeManager;
class VizaWorker;
}  // namespace mivora

namespace mivora::localaitest {

// Local AI as the install flow meets it on the archive road, inside a data folder of its own:
// a runtime archive (its interpreter hands over to /usr/bin/python3) and a model written by
// tools/make-viza-fixture-model, both served by a loopback server; a manifest naming the
// model's addresses; the real installers, worker and runtime manager over these folders; and a
// health state over the same objects. Nothing process-wide that remembers folders is used.
class LoopbackLocalAI {
 public:
  struct Options {
    std::filesystem::path root;         // the data folder, empty
    std::filesystem::path fixtureTool;  // tools/make-viza-fixture-model
    std::string modelSize = "fixture";  // or "compact", the compact preset's real size
    // The archive's interpreter makes its environments without bootstrapping pip into them;
    // they run the distribution's pip (see quickEnvironmentInterpreterScript). For tests whose
    // checks do not depend on that bootstrap; a trace of the install keeps the real one.
    bool quickEnvironments = false;
  };
  struct ServedFile {
    std::string path;
    std::int64_t sizeBytes = 0;
  };
  using BackgroundRunner = std::function<void(std::function<void()>)>;

  // Writes and serves the runtime archive and the model; throws std::runtime_error when a tool
  // fails.
  explicit LoopbackLocalAI(Options options);
  ~LoopbackLocalAI();  // stops the worker
  LoopbackLocalAI(const LoopbackLocalAI&) = delete;
  LoopbackLocalAI& operator=(const LoopbackLocalAI&) = delete;

  // /usr/bin/python3 has what the archive's interpreter relies on: venv with pip, numpy, and
  // for quick environments the distribution's pip.
  static bool systemPythonCanServe(bool quickEnvironments = false);

  // The flow's services over these objects; its health refresh refreshes `health()`, shared by
  // every flow made over them.
  VizaModelInstallViewModel::Services flowServices(MainLoop& mainLoop, BackgroundRunner background);
  // Made by the first `flowServices`, over its loop and runner.
  LocalAIHealth& health() const { return *health_; }

  const VizaModelConfiguration& config() const { return config_; }
  // The model's files in the manifest's order.
  const std::vector<ServedFile>& modelFiles() const { return modelFiles_; }
  std::int64_t modelBytes() const;
  const VizaPythonEnvironmentInstaller& python() const { return python_; }
  const VizaModelInstaller& modelInstaller() const { return *modelInstaller_; }
  const LoopbackServer& server() const { return server_; }
  // Serves the model's file `path` again, with `fault`.
  void serveModelFile(const std::string& path, Fault fault = {});

 private:
  std::string makeRuntimeArchive(bool quickEnvironments);
  void serveModel(const std::filesystem::path& tool, const std::string& size);
  LocalAIHealth::Checks healthChecks() const;
  bool isSupported() const;
  bool isInstalled() const;
  LocalAIStatus loadAndVerify() const;

  std::filesystem::path root_;
  LoopbackServer server_;
  std::vector<ServedFile> modelFiles_;
  VizaModelConfiguration config_;
  InstallServices install_ = testInstallServices();  // shared by both installers
  VizaPythonEnvironmentInstaller python_;
  std::shared_ptr<VizaModelInstaller> modelInstaller_;
  std::shared_ptr<VizaWorker> worker_;
  std::shared_ptr<VizaRuntimeManager> manager_;
  std::shared_ptr<LocalAIHealth> health_;
};

}  // namespace mivora::localaitest
