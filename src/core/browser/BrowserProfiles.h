#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/browser/BrowserHomes.h"
#include "core/browser/BrowserProfile.h"

namespace mivora::BrowserHistory {

// The most profiles one discovery returns; the earliest in discovery order win.
inline constexpr std::size_t kProfileLimit = 16;
// At most this many Firefox profiles per profiles folder.
inline constexpr std::size_t kFirefoxProfileLimit = 4;

// The browsers whose history is read, in discovery order.
inline constexpr std::array<std::string_view, 7> kBrowserNames = {
    "Chrome", "Edge", "Brave", "Chromium", "Vivaldi", "Opera", "Firefox"};

// The history databases on disk, in discovery order: per Chromium-family browser and per
// user-data folder (the packaged build's, then its Flatpak's and Snap's) its top-level
// "History", its "Default" profile and its "Profile N" folders in path order, then the Firefox
// profiles of each profiles folder. With `browser` given, only the browsers whose name it
// contains (any letter case): "Google Chrome" selects Chrome, "Chromium" selects Chromium
// only, an unknown name nothing. Never fails; what cannot be listed contributes nothing. A
// database that exists but cannot be opened is still listed. Blocking file-system work; any
// thread.
std::vector<BrowserProfile> profiles(const BrowserHomes& homes,
                                     const std::optional<std::string>& browser = std::nullopt);

// The profiles whose browser name `browser` contains, in order; all of them without it.
std::vector<BrowserProfile> matchingProfiles(const std::vector<BrowserProfile>& profiles,
                                             const std::optional<std::string>& browser);

}  // namespace mivora::BrowserHistory
