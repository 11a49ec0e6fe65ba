#include "core/localai/LocalAIPaths.h"

#include "platform/Paths.h"

namespace mivora::localai {

std::filesystem::path pythonEnvironmentFolder() { return paths::dataFolder() / "pyenv"; }

std::filesystem::path pythonInterpreter() { return pythonEnvironmentFolder() / "bin" / "python3"; }

std::filesystem::path modelsFolder() { return paths::dataFolder() / "models" / "viza"; }

std::filesystem::path workerLogFile() { return paths::dataFolder() / "logs" / "viza-worker.log"; }

}  // namespace mivora::localai
