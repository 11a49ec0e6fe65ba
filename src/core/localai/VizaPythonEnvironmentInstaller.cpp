#include "core/localai/VizaPythonEnvironmentInstaller.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/localai/InstallCancelled.h"
#include "core/localai/InstallerTool.h"
#include "core/localai/LocalAIInstallLock.h"
#include "core/localai/LocalAIPaths.h"
#include "core/localai/PipBootstrapSwitch.h"
#include "core/localai/StagingFolder.h"
#include "core/localai/VizaPythonEnvironmentError.h"
#include "core/model/MivoraResources.h"
#include "core/runtime/FailureReport.h"
#include "platform/AtomicFile.h"
#include "platform/FileDigest.h"
#include "platform/FileDownloader.h"
#include "platform/Paths.h"

extern char** environ;

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Kind = VizaPythonEnvironmentError::Kind;

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream contents;
  contents << stream.rdbuf();
  if (stream.bad()) return std::nullopt;
  return std::move(contents).str();
}

// On the distribution's road a missing piece is a package the user can install.
std::string withDebianPackage(std::string message, std::string_view package) {
  if (!message.empty() && message.back() != '\n') message += '\n';
  return message + "Install the Debian package " + std::string(package) + ".";
}

void report(const PythonEnvironmentProgressHandler& progress, PythonEnvironmentProgress phase) {
  if (progress) progress(phase);
}

void throwIfStopped(std::stop_token stop) {
  if (stop.stop_requested()) throw InstallCancelled();
}

}  // namespace

VizaPythonEnvironmentInstaller::VizaPythonEnvironmentInstaller(
    InstallServices install, std::optional<fs::path> venvDir,
    std::optional<fs::path> runtimeRoot, PythonRuntime runtime,
    std::optional<fs::path> requirements)
    : venvDir_(venvDir ? std::move(*venvDir) : defaultVenvDir()),
      runtimeRoot_(runtimeRoot ? std::move(*runtimeRoot) : defaultRuntimeRoot()),
      runtime_(std::move(runtime)),
      requirements_(std::move(requirements)),
      install_(std::move(install)) {}

fs::path VizaPythonEnvironmentInstaller::defaultVenvDir() {
  return localai::pythonEnvironmentFolder();
}

fs::path VizaPythonEnvironmentInstaller::defaultRuntimeRoot() {
  return paths::dataFolder() / "python-runtime";
}

std::optional<fs::path> VizaPythonEnvironmentInstaller::pythonExecutablePath() const {
  auto python = venvDir_ / "bin/python3";
  if (!isExecutableFile(python)) return std::nullopt;
  return python;
}

bool VizaPythonEnvironmentInstaller::isInstalled() const {
  try {
    if (!pythonExecutablePath()) return false;
    const auto marker = readWholeFile(venvDir_ / kMarkerName);
    return marker && *marker == requirementsDigest();
  } catch (...) {
    FailureReport::shared().note("python environment installer",
                                 "checking the installation threw " + currentFailureCause());
    return false;
  }
}

std::optional<fs::path> VizaPythonEnvironmentInstaller::requirementsPath() const {
  if (requirements_) {
    std::error_code error;
    if (!fs::is_regular_file(*requirements_, error)) return std::nullopt;
    return requirements_;
  }
  return MivoraResources::bundle().url("requirements-viza", "txt");
}

std::string VizaPythonEnvironmentInstaller::requirementsDigest() const {
  const auto path = requirementsPath();
  if (!path) {
    throw VizaPythonEnvironmentError(Kind::dependencyInstallFailed,
                                     "requirements-viza.txt resource missing");
  }
  return sha256HexOfFile(*path);
}

std::vector<std::string> VizaPythonEnvironmentInstaller::childEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (variable.starts_with("PIP_")) continue;
    variables.emplace_back(variable);
  }
  variables.emplace_back("PIP_CONFIG_FILE=/dev/null");
  return variables;
}

fs::path VizaPythonEnvironmentInstaller::install(const PythonEnvironmentProgressHandler& progress,
                                                 std::stop_token stop) {
  const auto hold = install_.lock->acquire(stop);
  if (!hold) throw InstallCancelled();
  const fs::path python = ensureRuntime(progress, stop);
  report(progress, PythonEnvironmentProgress::creatingVirtualEnvironment);
  const fs::path environmentPython = createEnvironment(python, stop);
  report(progress, PythonEnvironmentProgress::installingDependencies);
  installRequirements(environmentPython, stop);
  throwIfStopped(stop);
  const std::string digest = requirementsDigest();
  if (AtomicFile::write(venvDir_ / kMarkerName, digest, 0644) != AtomicFile::Error::none) {
    throw std::system_error(std::make_error_code(std::errc::io_error),
                            (venvDir_ / kMarkerName).string());
  }
  report(progress, PythonEnvironmentProgress::ready);
  return environmentPython;
}

void VizaPythonEnvironmentInstaller::remove() {
  if (fs::exists(fs::symlink_status(venvDir_))) fs::remove_all(venvDir_);
}

fs::path VizaPythonEnvironmentInstaller::ensureRuntime(
    const PythonEnvironmentProgressHandler& progress, std::stop_token stop) {
  if (!runtime_.isDownloaded()) return systemRuntime();
  const fs::path interpreter = runtimeRoot_ / runtime_.version / "python/bin/python3";
  if (isExecutableFile(interpreter)) return interpreter;
  report(progress, PythonEnvironmentProgress::downloadingRuntime);
  return unpackRuntime(stop);
}

fs::path VizaPythonEnvironmentInstaller::systemRuntime() const {
  if (isExecutableFile(runtime_.systemInterpreter)) return runtime_.systemInterpreter;
  throw VizaPythonEnvironmentError(
      Kind::runtimeDownloadFailed,
      withDebianPackage(runtime_.systemInterpreter + " is missing", "python3"));
}

// Fetches the archive, checks its digest, unpacks it beside the version folder and then puts
// it in that folder's place in one step, so a failed attempt keeps the old version.
fs::path VizaPythonEnvironmentInstaller::unpackRuntime(std::stop_token stop) {
  const auto download = StagingFolder::forDownload();
  const fs::path archive = download.path() / "runtime.tar.gz";
  try {
    install_.downloader->download(*runtime_.url, archive, {}, stop);
  } catch (const DownloadError& error) {
    if (error.kind() == DownloadError::Kind::cancelled) throw InstallCancelled();
    throw VizaPythonEnvironmentError(Kind::runtimeDownloadFailed, error.what());
  }
  if (sha256HexOfFile(archive) != runtime_.sha256) {
    throw VizaPythonEnvironmentError(Kind::runtimeChecksumMismatch, {});
  }
  const StagingFolder staging(runtimeRoot_, ".staging-");
  const auto failure = runInstallerTool(
      *install_.runner,
      {"/usr/bin/tar", "-xzf", archive.string(), "-C", staging.path().string()}, stop);
  if (failure) throw VizaPythonEnvironmentError(Kind::runtimeDownloadFailed, *failure);

  const fs::path version = runtimeRoot_ / runtime_.version;
  if (fs::exists(fs::symlink_status(version))) fs::remove_all(version);
  fs::rename(staging.path(), version);
  const fs::path interpreter = version / "python/bin/python3";
  if (!isExecutableFile(interpreter)) {
    throw VizaPythonEnvironmentError(Kind::runtimeDownloadFailed,
                                     "python3 missing from the runtime archive");
  }
  return interpreter;
}

// Always from nothing, which also drops an old marker. The environment sees the
// distribution's packages (numpy among them), so nothing needs downloading.
fs::path VizaPythonEnvironmentInstaller::createEnvironment(const fs::path& python,
                                                           std::stop_token stop) {
  fs::create_directories(venvDir_.parent_path());
  if (fs::exists(fs::symlink_status(venvDir_))) fs::remove_all(venvDir_);
  std::vector<std::string> command{python.string(), "-m", "venv", "--system-site-packages",
                                   venvDir_.string()};
  if (localai::environmentSkipsPipBootstrap()) command.emplace_back("--without-pip");
  const auto failure = runInstallerTool(*install_.runner, command, stop);
  if (failure) {
    throw VizaPythonEnvironmentError(
        Kind::venvCreationFailed,
        runtime_.isDownloaded() ? *failure : withDebianPackage(*failure, "python3-venv"));
  }
  auto environmentPython = pythonExecutablePath();
  if (!environmentPython) {
    throw VizaPythonEnvironmentError(Kind::venvCreationFailed,
                                     "venv created but python3 executable missing");
  }
  return *environmentPython;
}

void VizaPythonEnvironmentInstaller::installRequirements(const fs::path& python,
                                                         std::stop_token stop) {
  const auto requirements = requirementsPath();
  if (!requirements) {
    throw VizaPythonEnvironmentError(Kind::dependencyInstallFailed,
                                     "requirements-viza.txt resource missing");
  }
  if (!runtime_.isDownloaded()) {
    // The worker's one package comes from the distribution; say which one when it is absent.
    if (const auto failure =
            runInstallerTool(*install_.runner, {python.string(), "-c", "import numpy"}, stop)) {
      throw VizaPythonEnvironmentError(Kind::dependencyInstallFailed,
                                       withDebianPackage(*failure, "python3-numpy"));
    }
  }
  const auto failure = runInstallerTool(*install_.runner,
                                        {python.string(), "-m", "pip", "install", "--no-input",
                                         "--disable-pip-version-check", "-r",
                                         requirements->string()},
                                        stop);
  if (failure) throw VizaPythonEnvironmentError(Kind::dependencyInstallFailed, *failure);
}

}  // namespace mivora
