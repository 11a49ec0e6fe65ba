#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mivora {

// A browser whose open tabs the launcher lists and focuses. Immutable.
struct SupportedBrowser {
  // How the browser keeps its session on disk.
  enum class Family { chromium, firefox };

  std::string_view desktopId;   // its desktop-file id without ".desktop"; compared exactly
  std::string_view appName;     // shown on its tabs; a running application of this name is it
  Family family = Family::chromium;
  std::string_view queryToken;  // a short lower-case name
  // Chromium family: its user-data folder under the configuration folder. Firefox keeps its
  // profiles in the folders of `firefoxProfileFolders`.
  std::string_view configFolder;
  // Chromium family: the same user-data folder of its Flatpak and Snap packages, under the
  // home folder.
  std::span<const std::string_view> sandboxedFolders = {};
  // The desktop-file ids its Flatpak and Snap packages run under.
  std::span<const std::string_view> sandboxedIds = {};
};

// The supported browsers; every search through them takes the first row that fits.
std::span<const SupportedBrowser> supportedBrowsers();

// Whether `desktopId` is the browser's own desktop-file id or one of its sandboxed packages'.
bool runsAs(const SupportedBrowser& browser, std::string_view desktopId);

// The row whose desktop-file id is `desktopId`, exactly.
const SupportedBrowser* supportedBrowserWithId(std::string_view desktopId);

// The row whose id or sandboxed package's id is `applicationId`, or whose name equals `name`
// (any ASCII letter case), as a running application is recognised.
const SupportedBrowser* supportedBrowserFor(std::string_view applicationId, std::string_view name);

// The folders that hold Firefox profiles, whether they exist or not: the packaged build's
// under the home folder, then the one it makes under the configuration folder when the home
// folder has none (new installs since Firefox keeps to the XDG layout), then the Snap's and
// the Flatpak's (older and newer layouts).
std::vector<std::filesystem::path> firefoxProfileFolders(const std::filesystem::path& home,
                                                         const std::filesystem::path& configHome);

// The folders that hold the browser's profiles, whether they exist or not: the packaged
// build's first, then the sandboxed packages'.
std::vector<std::filesystem::path> browserProfileFolders(const SupportedBrowser& browser,
                                                         const std::filesystem::path& home,
                                                         const std::filesystem::path& configHome);

}  // namespace mivora
