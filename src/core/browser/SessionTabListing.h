#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/BrowserHomes.h"
#include "core/browser/BrowserTab.h"
#include "core/runtime/Date.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {

// A supported browser that runs now, as the desktop reports it.
struct RunningBrowser {
  std::string desktopId;
  std::optional<pid_t> pid;  // its process, when the desktop knows it
  friend bool operator==(const RunningBrowser&, const RunningBrowser&) = default;
};

// A running browser to list, with the moment its process started (nothing when unknown).
struct BrowserToList {
  const SupportedBrowser* browser = nullptr;
  std::optional<Date> started;
};

// A session file and when it was last written.
struct SessionFile {
  std::filesystem::path path;
  Date written;
};

// The newest session file of the profile folder: the newest "Sessions/Session_*" of a
// Chromium-family profile, "sessionstore-backups/recovery.jsonlz4" of a Firefox one. Nothing
// when there is none.
std::optional<SessionFile> newestSessionFile(const std::filesystem::path& profileFolder,
                                             SupportedBrowser::Family family);

// The open tabs of the browsers, read from their profiles' session files: per profile (those
// of the browser's history) the newest session file written since the browser's process
// started. A profile that is not open has only older files and lists nothing; a file that
// two running browsers could have written (Firefox and Firefox ESR share their profiles)
// belongs to the one that started last before it was written. Tabs without a title take the
// title the profile's history has for their address. Profiles are read until `deadline`;
// those after it list nothing. Blocking file work; any thread.
std::vector<BrowserTab> listSessionTabs(const std::vector<BrowserToList>& browsers,
                                        const BrowserHomes& homes,
                                        std::chrono::steady_clock::time_point deadline);

}  // namespace mivora
