#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mivora {

// The "file://" URI of an absolute path, its bytes percent-encoded as GLib encodes them;
// nothing for a relative path.
std::optional<std::string> fileUri(const std::filesystem::path& absolutePath);

}  // namespace mivora
