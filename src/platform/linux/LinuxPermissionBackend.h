#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/InstalledApplications.h"
#include "platform/PermissionBackend.h"

namespace mivora {

// Permissions on a Linux desktop. There are no consent prompts: under X11 any client may
// list, switch and capture windows; under Wayland only the assistive-technology (AT-SPI)
// bus reaches other applications' windows, and the screen cannot be read without a portal.
// Browsers cannot be scripted; their tabs are read from their session files, so a browser
// counts as automatable when its profile folder can be read, and nobody is ever asked.
class LinuxPermissionBackend final : public PermissionBackend {
 public:
  enum class DisplaySession { x11, wayland, none };

  // One environment variable's value; unset gives nothing.
  using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

  // Where the backend looks. An empty probe is replaced by the running system's.
  struct Probes {
    EnvironmentReader environment;
    // Whether the session's AT-SPI bus is enabled.
    std::function<bool()> accessibilityBusEnabled;
    // Whether the user's calendars can be read: by default, whether the calendar store finds
    // a readable calendar file.
    std::function<bool()> calendarAccess;
    // The folder whose listing stands for access to the user's files.
    std::function<std::filesystem::path()> homeFolder;
    // The user's configuration folder, under which the Chromium-family browsers keep theirs.
    std::function<std::filesystem::path()> configFolder;
    // The applications running now, as the desktop describes them.
    std::function<std::vector<InstalledApplication>()> runningApplications;
  };

  explicit LinuxPermissionBackend(Probes probes = {});

  bool isGranted(Grant grant) const override;
  bool requestGrant(Grant grant) override;
  std::vector<std::string> runningBrowsers() const override;
  bool mayAutomate(const std::string& browserId, bool mayAskUser) override;
  void openSettingsPane(std::string_view anchor) override;

  // X11 needs DISPLAY; a Wayland session (by its session type or WAYLAND_DISPLAY) wins over
  // the DISPLAY of XWayland, unless the session type says x11.
  static DisplaySession displaySession(const EnvironmentReader& environment);

 private:
  bool hasWindowControl() const;
  bool canListHomeFolder() const;

  Probes probes_;
};

}  // namespace mivora
