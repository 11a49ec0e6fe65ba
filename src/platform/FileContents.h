#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mivora {

// The whole file's bytes, or nothing when it cannot be opened or read. For the program's own
// resources and data files; files of the user's that may be links, pipes or huge are read
// with `readRegularFile` instead.
std::optional<std::string> fileContents(const std::filesystem::path& path);

}  // namespace mivora
