#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace mivora::BrowserHistory {

// A "Local State" file larger than this is not read: its names are lost, nothing else.
inline constexpr std::uintmax_t kLocalStateMaxBytes = 1024 * 1024;
// Display names are cut to this many characters.
inline constexpr std::size_t kProfileNameMaxCharacters = 80;

// The display names the user gave a Chromium-family browser's profiles, by profile folder
// name ("Default" → "Work"), read from `root`/"Local State" (profile.info_cache.<folder>.name).
// Empty names are left out; an unreadable, oversized or malformed file gives an empty map.
std::map<std::string, std::string> chromiumProfileNames(const std::filesystem::path& root);

}  // namespace mivora::BrowserHistory
