#pragma once

#include <string_view>

namespace mivora::localai {

// A test of the running program may ask for the worker's Python environment to be made
// without bootstrapping a pip of its own (`python3 -m venv --without-pip`): the bootstrap takes
// seconds of CPU per environment, and the environment, which sees the distribution's packages,
// then checks its requirements with the distribution's pip (python3-pip). Exactly "1" asks for
// it; any other value, or none, keeps the bootstrap. It is no setting of the user's.
inline constexpr std::string_view kWithoutPipVariable = "MIVORA_PYTHON_ENVIRONMENT_WITHOUT_PIP";

// Whether `value` (the variable's value, null when it is not set) asks to skip the bootstrap.
bool skipsPipBootstrap(const char* value);

// The same for this process's environment.
bool environmentSkipsPipBootstrap();

}  // namespace mivora::localai
