#pragma once

#include <functional>

namespace mivora {

// The phases of setting up the worker's Python environment, in the order they are reported.
// `downloadingRuntime` only comes when a runtime archive is fetched.
enum class PythonEnvironmentProgress {
  downloadingRuntime,
  creatingVirtualEnvironment,
  installingDependencies,
  ready,
};

// Receives the phases; called on the installing thread. May be empty.
using PythonEnvironmentProgressHandler = std::function<void(PythonEnvironmentProgress)>;

}  // namespace mivora
