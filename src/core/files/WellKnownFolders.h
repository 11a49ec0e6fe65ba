#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

// The folders of the home folder where new files usually land. Their names are the literal
// English ones everywhere: localised XDG user-dir names are not followed.
namespace mivora::WellKnownFolders {

inline constexpr std::array<std::string_view, 3> kNames = {"Downloads", "Desktop", "Documents"};

// Downloads, Desktop and Documents of `home`, in this order, whether they exist or not.
std::vector<std::filesystem::path> in(const std::filesystem::path& home);

}  // namespace mivora::WellKnownFolders
