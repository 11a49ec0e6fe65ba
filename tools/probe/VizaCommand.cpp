#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/localai/LocalAIPaths.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "core/model/MivoraResources.h"
#include "core/model/UserSettings.h"
#include "platform/MachineConditions.h"
#include "platform/MemoryPressureSource.h"
#include "platform/WorkerLauncher.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "viza config | viza status [--venv <folder>] | viza health | "
    "viza predict --model <folder> [--venv <folder>] [--script <file>] [--quantization q] "
    "[--manifest <file>] [--idle <seconds>] <query> <name>... | "
    "viza install [--manifest <file>] [--standard]";

// The options of `viza predict` and `viza status`, each followed by its value.
const std::set<std::string> kOptionNames = {"--model", "--venv", "--script",
                                            "--manifest", "--idle", "--quantization"};
// How long, past the idle interval, the probe waits to see the worker gone.
constexpr std::chrono::seconds kIdleGrace{5};
constexpr std::chrono::milliseconds kIdlePoll{50};

// The files the worker reads from a model folder; the probe counts such a folder as installed
// without a manifest.
const std::vector<std::string> kModelFiles = {"config.json", "vocab.txt", "model.safetensors"};

class ModelFolderFiles final : public VizaModelInstallProvider {
 public:
  VizaModelResult<void> verifyInstalled(const VizaModelConfiguration& config) const override {
    for (const std::string& file : kModelFiles) {
      std::error_code error;
      if (!fs::exists(config.localPath / file, error)) return VizaModelError::notInstalled(config);
    }
    return {};
  }
};

json describe(const VizaModelConfiguration& config) {
  return {{"identifier", config.identifier},
          {"version", config.version},
          {"quantization", toString(config.quantization)},
          {"folder", config.localPath.string()}};
}

json describe(const RuntimePolicy& policy) {
  return {{"maxCandidates", policy.maxCandidates},
          {"idleUnloadInterval", policy.idleUnloadInterval},
          {"allowBackgroundInference", policy.allowBackgroundInference},
          {"maxConcurrentInference", policy.maxConcurrentInference},
          {"preferredQuantization", toString(policy.preferredQuantization)}};
}

json describe(const WorkerStatus& status) {
  return {{"isRunning", status.isRunning},
          {"isModelLoaded", status.isModelLoaded},
          {"memoryBytes", status.memoryBytes},
          {"isFallback", status.isFallback}};
}

json describe(const ModelInstallStatus& status) {
  return {{"isInstalled", status.isInstalled},
          {"diskSizeBytes", status.diskSizeBytes},
          {"offlineReady", status.offlineReady}};
}

json optionalPid(VizaWorker& worker) {
  const auto pid = worker.processId();
  return pid ? json(*pid) : json(nullptr);
}

// The words after the subcommand that are not options or their values.
std::vector<std::string> positionals(const Arguments& arguments) {
  std::vector<std::string> words;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (kOptionNames.contains(arguments[i])) {
      if (i + 1 >= arguments.size()) throw UsageError(arguments[i] + " needs a value");
      ++i;
    } else {
      words.push_back(arguments[i]);
    }
  }
  return words;
}

double secondsOption(const Arguments& arguments, const std::string& name) {
  const std::string text = requiredOption(arguments, name);
  try {
    std::size_t used = 0;
    const double seconds = std::stod(text, &used);
    if (used == text.size() && seconds >= 0) return seconds;
  } catch (const std::exception&) {
  }
  throw UsageError(name + " takes seconds, not " + text);
}

std::shared_ptr<VizaWorker> makeWorker(const Arguments& arguments) {
  const auto venv = option(arguments, "--venv");
  const auto script = option(arguments, "--script");
  auto log = std::make_shared<VizaWorkerLog>(localai::workerLogFile());
  if (!venv && !script) {
    return std::make_shared<VizaWorker>(std::nullopt, std::move(log), WorkerLauncher::shared());
  }
  const fs::path interpreter =
      venv ? fs::path(*venv) / "bin/python3" : localai::pythonInterpreter();
  const fs::path scriptPath =
      script ? fs::path(*script)
             : MivoraResources::bundle().url("viza_worker", "py").value_or("viza_worker.py");
  return std::make_shared<VizaWorker>(scriptPath, interpreter, std::move(log), VizaWorker::Limits{},
                                      WorkerLauncher::shared());
}

// The batch scheduler's request for the candidates named `names`: one "noul" question each.
std::pair<json, json> predictRequest(const std::string& query,
                                     const std::vector<std::string>& names) {
  json candidates = json::array();
  json questions = json::object();
  for (std::size_t i = 0; i < names.size(); ++i) {
    candidates.push_back(
        {{"id", names[i]}, {"type", "file"}, {"name", names[i]}, {"is_dir", false}});
    questions["c" + std::to_string(i)] = {
        {"type", "noul"},
        {"instructions", "Is `candidates[" + std::to_string(i) + "]` (" + names[i] +
                             ") what the user intends to open or find when typing `" + query +
                             "`?"},
        {"criteria",
         {{"true", "This candidate matches the user's intent."},
          {"false", "This candidate does not match."}}}};
  }
  return {{{"query", query}, {"candidates", std::move(candidates)}}, std::move(questions)};
}

json scoresOf(const json& answers, const std::vector<std::string>& names) {
  json scores = json::object();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto answer = answers.find("c" + std::to_string(i));
    if (answer == answers.end() || !answer->is_object()) continue;
    const auto noul = answer->find("noul");
    if (noul != answer->end() && noul->is_number()) scores[names[i]] = noul->get<double>();
  }
  return scores;
}

bool processExists(const json& pid) {
  std::error_code error;
  return !pid.is_null() && fs::exists(fs::path("/proc") / std::to_string(pid.get<int>()), error);
}

// Waits for the idle unload and for the worker's process to end (it is reaped a moment after
// its stop), then tells whether it went.
json afterIdleUnload(VizaRuntimeManager& manager, VizaWorker& worker, const json& pid,
                     double idleSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline =
      start + std::chrono::milliseconds(static_cast<long long>(idleSeconds * 1000)) + kIdleGrace;
  while ((manager.currentState() != VizaModelState::unloaded || processExists(pid)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kIdlePoll);
  }
  const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  return {{"state", toString(manager.currentState())},
          {"pid", optionalPid(worker)},
          {"processGone", !processExists(pid)},
          {"waitedSeconds", waited.count()}};
}

json configCommand() {
  return {{"compact", describe(VizaModelConfiguration::compact())},
          {"standard", describe(VizaModelConfiguration::standard())},
          {"preferred", describe(VizaModelConfiguration::preferred(*UserSettings::shared()))}};
}

json statusCommand(const Arguments& arguments) {
  const auto worker = makeWorker(arguments);
  const auto policyManager =
      std::make_shared<VizaRuntimePolicyManager>(MachineConditions::shared());
  const auto installer =
      std::make_shared<VizaModelInstaller>(VizaModelInstaller::chosenManifest(), InstallServices{});
  const auto manager =
      VizaRuntimeManager::create({.worker = worker,
                                  .policyManager = policyManager,
                                  .modelInstaller = installer,
                                  .memoryPressure = MemoryPressureSource::shared()});
  const VizaModelConfiguration preferred =
      VizaModelConfiguration::preferred(*UserSettings::shared());
  return {{"worker", describe(worker->status())},
          {"pid", optionalPid(*worker)},
          {"state", toString(manager->currentState())},
          {"mode", toString(manager->currentMode())},
          {"policy", describe(policyManager->activePolicy(false))},
          {"preferred", describe(preferred)},
          {"install", describe(installer->checkStatus(preferred))}};
}

json predictCommand(const Arguments& arguments) {
  const std::vector<std::string> words = positionals(arguments);
  if (words.size() < 2) throw UsageError(kUsage);
  const std::string& query = words.front();
  const std::vector<std::string> names(words.begin() + 1, words.end());

  const VizaModelConfiguration preferred =
      VizaModelConfiguration::preferred(*UserSettings::shared());
  QuantizationMode quantization = preferred.quantization;
  if (const auto text = option(arguments, "--quantization")) {
    const auto mode = enumFromString<QuantizationMode>(*text);
    if (!mode) throw UsageError("--quantization takes fp16, int8 or int4");
    quantization = *mode;
  }
  const VizaModelConfiguration config(preferred.identifier, preferred.version, quantization,
                                      fs::absolute(requiredOption(arguments, "--model")));

  const auto worker = makeWorker(arguments);
  const auto policyManager =
      std::make_shared<VizaRuntimePolicyManager>(MachineConditions::shared());
  std::optional<double> idleSeconds;
  if (option(arguments, "--idle")) {
    idleSeconds = secondsOption(arguments, "--idle");
    RuntimePolicy policy = policyManager->activePolicy(false);
    policy.idleUnloadInterval = *idleSeconds;
    policyManager->setOverridePolicy(policy);
  }
  std::shared_ptr<const VizaModelInstallProvider> installer;
  if (const auto manifest = option(arguments, "--manifest")) {
    installer = std::make_shared<VizaModelInstaller>(fs::path(*manifest), InstallServices{});
  } else {
    installer = std::make_shared<ModelFolderFiles>();
  }
  const auto manager =
      VizaRuntimeManager::create({.worker = worker,
                                  .policyManager = policyManager,
                                  .modelInstaller = installer,
                                  .memoryPressure = MemoryPressureSource::shared()});

  json report = {{"query", query}, {"model", describe(config)}};
  if (const ModelReadyResult ready = manager->ensureModelReady(config); !ready) {
    report["error"] = ready.description();
    report["state"] = toString(manager->currentState());
    return report;
  }
  manager->markActive();
  const auto [state, questions] = predictRequest(query, names);
  const auto answers = worker->predict(state, questions);
  manager->markIdle();
  if (answers) {
    report["scores"] = scoresOf(answers.value(), names);
  } else {
    report["error"] = answers.error().description;
  }
  report["worker"] = describe(worker->status());
  if (const auto loadError = worker->lastLoadError()) report["loadError"] = *loadError;
  report["pid"] = optionalPid(*worker);
  report["state"] = toString(manager->currentState());
  report["mode"] = toString(manager->currentMode());
  report["idleUnloadSeconds"] = manager->idleUnloadSeconds();
  if (idleSeconds) {
    report["afterIdle"] = afterIdleUnload(*manager, *worker, report["pid"], *idleSeconds);
  }
  return report;
}

}  // namespace

json vizaCommand(const Arguments& arguments) {
  if (arguments.size() < 2) throw UsageError(kUsage);
  const std::string& subcommand = arguments[1];
  if (subcommand == "config") return configCommand();
  if (subcommand == "status") return statusCommand(arguments);
  if (subcommand == "predict") return predictCommand(arguments);
  if (subcommand == "health") return vizaHealthCommand(arguments);
  if (subcommand == "install") return vizaInstallCommand(arguments);
  if (subcommand == "rerank") return vizaRerankCommand(arguments);
  throw UsageError(kUsage);
}

}  // namespace mivora::probe
