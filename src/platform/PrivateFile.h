#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace mivora {

// What stands at `path` when it is anything but a regular file, looked at without following a
// link: "a symbolic link", "a folder", "a socket", "a named pipe", "a device"; nothing when it
// is a regular file or nothing is there.
std::optional<std::string_view> notAFile(const std::filesystem::path& path);

// Gives the regular file at `path` mode `mode` through a descriptor that names it without
// following a link, so a link or a device put in its place is never changed, and that, never
// opening the file for reading or writing, leaves the locks of a database open on it alone. The error when it is missing,
// a link, no regular file, or cannot be changed.
std::error_code restrictFile(const std::filesystem::path& path, mode_t mode);

// Gives the folder at `path` mode 0700 the same way, never through a link. The error when it
// is missing, a link (`too_many_symbolic_link_levels`), no folder, or cannot be changed.
std::error_code restrictFolder(const std::filesystem::path& path);

}  // namespace mivora
