#pragma once

#include <filesystem>

namespace mivora::localai {

// Where Local AI keeps its files, all below the program's data folder ($XDG_DATA_HOME/Mivora).
// Computed at each call from the environment; nothing is created.

// The local-AI Python environment: <data>/pyenv.
std::filesystem::path pythonEnvironmentFolder();
// Its interpreter, the worker's program: <data>/pyenv/bin/python3.
std::filesystem::path pythonInterpreter();
// The installed models, one folder per identifier: <data>/models/viza.
std::filesystem::path modelsFolder();
// The worker's log: <data>/logs/viza-worker.log.
std::filesystem::path workerLogFile();

}  // namespace mivora::localai
