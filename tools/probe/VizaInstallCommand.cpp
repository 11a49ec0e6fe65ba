#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

#include "core/localai/InstallCancelled.h"
#include "core/localai/LocalAIInstallLock.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaPythonEnvironmentError.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "platform/FileDownloader.h"
#include "platform/ProcessRunner.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using json = nlohmann::json;

constexpr const char* kEnvironmentPhases[] = {"downloadingRuntime", "creatingVirtualEnvironment",
                                              "installingDependencies", "ready"};
constexpr const char* kDownloadKinds[] = {"downloading", "verifying", "starting", "installed"};
constexpr const char* kEnvironmentErrors[] = {"runtimeDownloadFailed", "venvCreationFailed",
                                              "dependencyInstallFailed",
                                              "runtimeChecksumMismatch"};

// Progress goes out as it happens, one JSON line each; the final status is the command's answer.
void printLine(const json& line) { std::cout << line.dump() << std::endl; }

json modelProgressLine(const ModelDownloadProgress& progress) {
  json line = {{"model", kDownloadKinds[static_cast<int>(progress.kind)]}};
  if (!progress.file.empty()) line["file"] = progress.file;
  if (progress.kind == ModelDownloadProgress::Kind::downloading) {
    line["fileIndex"] = progress.fileIndex;
    line["fileCount"] = progress.fileCount;
    line["bytesReceived"] = progress.bytesReceived;
    line["bytesExpected"] = progress.bytesExpected;
  }
  return line;
}

// The probe's installs over the platform's downloader and process runner, one at a time.
InstallServices installServices() {
  static const auto lock = std::make_shared<LocalAIInstallLock>();
  return {.lock = lock, .downloader = FileDownloader::shared(), .runner = ProcessRunner::shared()};
}

json installEnvironment() {
  VizaPythonEnvironmentInstaller installer(installServices());
  try {
    const auto python = installer.install([](PythonEnvironmentProgress phase) {
      printLine({{"environment", kEnvironmentPhases[static_cast<int>(phase)]}});
    });
    return {{"installed", installer.isInstalled()}, {"python", python.string()}};
  } catch (const VizaPythonEnvironmentError& error) {
    return {{"installed", false},
            {"error", kEnvironmentErrors[static_cast<int>(error.kind())]},
            {"detail", error.payload()}};
  } catch (const std::exception& error) {
    return {{"installed", false}, {"error", error.what()}};
  }
}

json installModel(const std::optional<std::string>& manifest, bool standard) {
  const VizaModelInstaller installer(manifest, installServices());
  const auto& config = standard ? VizaModelConfiguration::standard()
                                : VizaModelConfiguration::compact();
  const auto status = installer.downloadModel(
      config, [](const ModelDownloadProgress& progress) { printLine(modelProgressLine(progress)); });
  if (!status) return {{"installed", false}, {"error", status.error().description()}};
  return {{"identifier", config.identifier},
          {"installed", status.value().isInstalled},
          {"diskSizeBytes", status.value().diskSizeBytes},
          {"localPath", status.value().localPath.string()}};
}

}  // namespace

json vizaInstallCommand(const Arguments& arguments) {
  const auto manifest = option(arguments, "--manifest");
  const bool standard =
      std::find(arguments.begin(), arguments.end(), "--standard") != arguments.end();
  json result = {{"environment", installEnvironment()}};
  if (result["environment"]["installed"] == true) result["model"] = installModel(manifest, standard);
  return result;
}

}  // namespace mivora::probe
