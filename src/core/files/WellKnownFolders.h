#pragma once

#include <filesystem>
#include <vector>

// The folders of the home folder where new files usually land, as user-dirs.dirs names them
// (localised names included), else by their English names.
namespace mivora::WellKnownFolders {

// Downloads, Desktop and Documents of `home`, in this order, whether they exist or not.
std::vector<std::filesystem::path> in(const std::filesystem::path& home);

}  // namespace mivora::WellKnownFolders
