#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/localai/InstallServices.h"
#include "core/localai/PythonEnvironmentProgress.h"
#include "core/localai/PythonRuntime.h"

namespace mivora {

// Gives the local-AI worker its Python: the runtime (the distribution's interpreter, or a
// pinned archive fetched, checked and unpacked), a virtual environment made from it that sees
// the distribution's packages, the requirements checked offline with pip, and a marker holding
// the digest of the requirements list, so a changed list reads as not installed.
//
// Folders (under $XDG_DATA_HOME/Mivora): `pyenv` (the environment, its interpreter
// "bin/python3", its marker ".viza-requirements-installed"), `python-runtime/<version>` (an
// unpacked archive; transiently `python-runtime/.staging-<UUID>`). The requirements list is
// "requirements-viza.txt" of the resource bundle.
//
// Holds no mutable state; any thread. `install` takes the install lock it was given for its
// run, and fetches and runs through the given downloader and runner.
class VizaPythonEnvironmentInstaller {
 public:
  static constexpr std::string_view kMarkerName = ".viza-requirements-installed";
  static constexpr std::string_view kRequirementsName = "requirements-viza.txt";

  // Absent folders take their defaults; an absent requirements list is the resource bundle's.
  explicit VizaPythonEnvironmentInstaller(InstallServices install,
                                          std::optional<std::filesystem::path> venvDir = {},
                                          std::optional<std::filesystem::path> runtimeRoot = {},
                                          PythonRuntime runtime = PythonRuntime::pinned(),
                                          std::optional<std::filesystem::path> requirements = {});

  static std::filesystem::path defaultVenvDir();
  static std::filesystem::path defaultRuntimeRoot();

  const std::filesystem::path& venvDir() const { return venvDir_; }
  const std::filesystem::path& runtimeRoot() const { return runtimeRoot_; }
  const PythonRuntime& runtime() const { return runtime_; }

  // `venvDir`/bin/python3 when it is an executable file.
  std::optional<std::filesystem::path> pythonExecutablePath() const;

  // The interpreter is there and the marker holds exactly the digest of the current
  // requirements list (no trimming). Any error reads as false.
  bool isInstalled() const;

  // Ensures the runtime, rebuilds the environment from nothing, checks or installs the
  // requirements and writes the marker; returns the environment's interpreter. Waits for any
  // other install holding the same lock first. Throws `VizaPythonEnvironmentError` for the phases'
  // failures, `std::filesystem::filesystem_error`/`std::system_error` for file-system ones, and
  // `InstallCancelled` when `stop` is requested (a running child is stopped; no marker is
  // written).
  std::filesystem::path install(const PythonEnvironmentProgressHandler& progress = {},
                                std::stop_token stop = {});

  // Deletes the environment (the runtime stays). Missing is fine.
  void remove();

  // The SHA-256 of the requirements list, or `dependencyInstallFailed` when it is missing.
  std::string requirementsDigest() const;

  // The environment the installer's children run with: this program's, without any PIP_*
  // variable, with PIP_CONFIG_FILE=/dev/null so no user or site configuration reaches pip.
  static std::vector<std::string> childEnvironment();

 private:
  std::filesystem::path ensureRuntime(const PythonEnvironmentProgressHandler& progress,
                                      std::stop_token stop);
  std::filesystem::path unpackRuntime(std::stop_token stop);
  std::filesystem::path systemRuntime() const;
  std::filesystem::path createEnvironment(const std::filesystem::path& python,
                                          std::stop_token stop);
  void installRequirements(const std::filesystem::path& python, std::stop_token stop);
  std::optional<std::filesystem::path> requirementsPath() const;

  std::filesystem::path venvDir_;
  std::filesystem::path runtimeRoot_;
  PythonRuntime runtime_;
  std::optional<std::filesystem::path> requirements_;
  InstallServices install_;
};

}  // namespace mivora
