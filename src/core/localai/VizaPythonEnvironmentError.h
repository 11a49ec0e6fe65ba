#pragma once

#include <stdexcept>
#include <string>

namespace mivora {

// Why setting up the worker's Python environment failed. The text it carries describes the
// cause (a tool's error output, or which Debian package to install); the install flow shows a
// fixed message of its own per kind.
class VizaPythonEnvironmentError : public std::runtime_error {
 public:
  enum class Kind {
    // The runtime archive could not be fetched or unpacked, has no interpreter, or (on the
    // distribution's road) the interpreter is missing.
    runtimeDownloadFailed,
    // `python3 -m venv` failed, or left no interpreter (or the venv module is missing).
    venvCreationFailed,
    // The requirements resource is missing or the package check/installation failed.
    dependencyInstallFailed,
    // The runtime archive's digest is not the pinned one.
    runtimeChecksumMismatch,
  };

  VizaPythonEnvironmentError(Kind kind, const std::string& payload)
      : std::runtime_error(payload), kind_(kind), payload_(payload) {}

  Kind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }

 private:
  Kind kind_;
  std::string payload_;
};

}  // namespace mivora
