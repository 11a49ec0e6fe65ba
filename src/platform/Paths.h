#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mivora::paths {

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path home();

// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative.
std::filesystem::path xdgDataHome();

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative.
std::filesystem::path xdgConfigHome();

// $XDG_CACHE_HOME, or ~/.cache when it is unset, empty or relative.
std::filesystem::path xdgCacheHome();

// $XDG_STATE_HOME, or ~/.local/state when it is unset, empty or relative.
std::filesystem::path xdgStateHome();

// The program's own data folder, $XDG_DATA_HOME/Mivora. Not created here.
std::filesystem::path dataFolder();

// The file that keeps the user's settings.
std::filesystem::path userDefaultsFile();

// The folder a setting written by hand names: "~" and "~/…" (with any number of slashes) stand
// for the home folder, an absolute path is taken as written; a relative path names no certain
// place: nothing.
std::optional<std::filesystem::path> folderFromSetting(std::string_view written);

// The folder of the running executable.
std::filesystem::path executableFolder();

}  // namespace mivora::paths
