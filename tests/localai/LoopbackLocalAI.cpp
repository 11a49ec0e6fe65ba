#include "localai/LoopbackLocalAI.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaRuntimePolicyManager.h"
#include "core/localai/VizaWorker.h"
#include "core/model/MivoraResources.h"
#include "localai/FakeInterpreter.h"
#include "platform/Checksum.h"
#include "platform/fake/FakeMachineConditions.h"
#include "platform/fake/FakeMemoryPressureSource.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/PosixProcessRunner.h"

namespace mivora::localaitest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr const char* kRuntimePath = "/runtime/cpython-test.tar.gz";

bool succeeds(const std::vector<std::string>& arguments) {
  ProcessRunner::Options options;
  options.timeout = std::chrono::minutes(5);
  return PosixProcessRunner().run(arguments, options).succeeded();
}

void runOrThrow(const std::vector<std::string>& arguments) {
  if (!succeeds(arguments)) throw std::runtime_error("failed: " + arguments.front());
}

std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

void writeFile(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace

LoopbackLocalAI::LoopbackLocalAI(Options options)
    : root_(std::move(options.root)),
      config_("orvanta/viza-fixture", "1", QuantizationMode::int8,
              root_ / "models/orvanta/viza-fixture"),
      python_(install_, root_ / "pyenv", root_ / "python-runtime",
              PythonRuntime{.version = "cpython-test",
                            .url = server_.url(kRuntimePath),
                            .sha256 = sha256Hex(makeRuntimeArchive(options.quickEnvironments))}) {
  serveModel(options.fixtureTool, options.modelSize);
  worker_ = std::make_shared<VizaWorker>(
      MivoraResources::bundle().url("viza_worker", "py").value(), root_ / "pyenv/bin/python3",
      std::make_shared<VizaWorkerLog>(root_ / "logs/viza-worker.log"), VizaWorker::Limits{},
      std::make_shared<PipeWorkerLauncher>());
  manager_ = VizaRuntimeManager::create({
      .worker = worker_,
      .policyManager =
          std::make_shared<VizaRuntimePolicyManager>(std::make_shared<FakeMachineConditions>()),
      .modelInstaller = modelInstaller_,
      .memoryPressure = std::make_shared<FakeMemoryPressureSource>(),
      // The idle unload is not part of an install; the worker lives until the end.
      .runAfter = [](std::chrono::milliseconds, std::function<void()>) {},
  });
}

LoopbackLocalAI::~LoopbackLocalAI() {
  if (worker_) worker_->terminate();
}

// Looks the modules up without importing them: numpy's and pip's imports take most of a
// second, and the install imports them anyway.
bool LoopbackLocalAI::systemPythonCanServe(bool quickEnvironments) {
  const std::string modules =
      quickEnvironments ? "'ensurepip', 'venv', 'numpy', 'pip'" : "'ensurepip', 'venv', 'numpy'";
  return succeeds({kSystemPython, "-c",
                   "import importlib.util, sys; sys.exit(any(importlib.util.find_spec(name) is "
                   "None for name in (" + modules + ")))"});
}

// A gzip-compressed tar whose "python/bin/python3" runs the distribution's interpreter, made by
// tar and served; returns its bytes.
std::string LoopbackLocalAI::makeRuntimeArchive(bool quickEnvironments) {
  const fs::path tree = root_ / "archive-tree";
  const fs::path interpreter = tree / "python/bin/python3";
  writeFile(interpreter, quickEnvironments
                             ? quickEnvironmentInterpreterScript()
                             : std::string("#!/bin/sh\nexec ") + kSystemPython + " \"$@\"\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  const fs::path archive = root_ / "cpython-test.tar.gz";
  runOrThrow({"/usr/bin/tar", "-czf", archive.string(), "-C", tree.string(), "python"});
  std::string bytes = readFile(archive);
  server_.serve(kRuntimePath, bytes);
  return bytes;
}

// Writes the model with the fixture tool, serves its files and writes the manifest naming them.
void LoopbackLocalAI::serveModel(const fs::path& tool, const std::string& size) {
  const fs::path source = root_ / "source-model";
  runOrThrow({kSystemPython, tool.string(), source.string(), "--size", size});
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  nlohmann::json list = nlohmann::json::array();
  for (const fs::path& file : files) {
    std::string body = readFile(file);
    const std::string name = file.filename().string();
    list.push_back({{"path", name}, {"sha256", sha256Hex(body)}, {"sizeBytes", body.size()}});
    modelFiles_.push_back({name, static_cast<std::int64_t>(body.size())});
    server_.serve("/models/" + name, std::move(body));
  }
  const nlohmann::json manifest = {{"models",
                                    {{{"identifier", config_.identifier},
                                      {"revision", "test"},
                                      {"baseURL", server_.url("/models/")},
                                      {"license", "apache-2.0"},
                                      {"files", list}}}}};
  const fs::path manifestPath = root_ / "viza-model-manifest.json";
  writeFile(manifestPath, manifest.dump());
  modelInstaller_ = std::make_shared<VizaModelInstaller>(manifestPath, install_);
}

void LoopbackLocalAI::serveModelFile(const std::string& path, Fault fault) {
  server_.serve("/models/" + path, readFile(root_ / "source-model" / path), fault);
}

std::int64_t LoopbackLocalAI::modelBytes() const {
  return std::accumulate(
      modelFiles_.begin(), modelFiles_.end(), std::int64_t{0},
      [](std::int64_t sum, const ServedFile& file) { return sum + file.sizeBytes; });
}

bool LoopbackLocalAI::isSupported() const {
  const auto manifest = modelInstaller_->loadManifest();
  return PlatformSupport::isSupported(PlatformSupport::machine(),
                                      manifest && manifest.value().entry(config_) != nullptr,
                                      PlatformSupport::isForcedOff());
}

bool LoopbackLocalAI::isInstalled() const {
  return modelInstaller_->checkStatus(config_).offlineReady && python_.isInstalled();
}

LocalAIStatus LoopbackLocalAI::loadAndVerify() const {
  return LocalAIHealth::loadAndVerify(*manager_, *worker_, config_);
}

LocalAIHealth::Checks LoopbackLocalAI::healthChecks() const {
  LocalAIHealth::Checks checks;
  checks.isEnabled = [] { return true; };
  checks.isSupported = [this] { return isSupported(); };
  checks.isInstalled = [this] { return isInstalled(); };
  checks.loadAndVerify = [this] { return loadAndVerify(); };
  return checks;
}

VizaModelInstallViewModel::Services LoopbackLocalAI::flowServices(MainLoop& mainLoop,
                                                                  BackgroundRunner background) {
  if (!health_) health_ = LocalAIHealth::make(mainLoop, background, healthChecks());
  VizaModelInstallViewModel::Services services;
  services.mainLoop = &mainLoop;
  services.background = std::move(background);
  services.isSupported = [this](const VizaModelConfiguration&) { return isSupported(); };
  services.checkStatus = [this](const VizaModelConfiguration& config) {
    return modelInstaller_->checkStatus(config);
  };
  services.isPythonInstalled = [this] { return python_.isInstalled(); };
  services.unloadModel = [this] { manager_->unload(/*immediate=*/true); };
  services.installPython = [this](const PythonEnvironmentProgressHandler& progress,
                                  std::stop_token stop) { python_.install(progress, stop); };
  services.downloadModel = [this](const VizaModelConfiguration& config,
                                  const ModelDownloadProgressHandler& progress,
                                  std::stop_token stop) {
    return modelInstaller_->downloadModel(config, progress, stop);
  };
  services.loadAndVerify = [this] { return loadAndVerify(); };
  services.refreshHealth = [health = health_] { health->refresh(); };
  services.preferred = [this] { return config_; };
  return services;
}

}  // namespace mivora::localaitest
