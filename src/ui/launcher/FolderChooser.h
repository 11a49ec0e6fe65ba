#pragma once

#include <filesystem>
#include <optional>

#include "core/shell/ResultActionExecutor.h"

namespace mivora {

// Asks the user for a folder with the desktop's folder dialog; nothing when cancelled.
std::optional<std::filesystem::path> chooseFolder(
    const ResultActionExecutor::FolderRequest& request);

}  // namespace mivora
