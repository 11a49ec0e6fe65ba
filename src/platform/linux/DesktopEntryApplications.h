#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/InstalledApplications.h"
#include "platform/WindowManager.h"

namespace mivora {

// Installed applications from the desktop entries ("*.desktop") in the "applications" folder
// of every XDG data folder. An entry's id is its path below that folder with "/" turned into
// "-"; the first folder in precedence order that has an id decides about it, so a user's
// entry (even a hidden one) shadows the system's. Entries that are hidden, not shown in
// menus, or not applications are left out. The files are read afresh at every call.
//
// The running applications are the window manager's regular applications (those with a normal
// window on the taskbar that a desktop entry describes), each described by its entry.
class DesktopEntryApplications final : public InstalledApplications {
 public:
  using WindowManagerAccess = std::function<std::shared_ptr<WindowManager>()>;

  // The export folders of flatpak and snap, searched after the XDG data folders when the
  // session did not list them already.
  static std::vector<std::filesystem::path> systemExportFolders();

  // The window manager is asked for at every `running()`; the process-wide one unless another
  // is given.
  explicit DesktopEntryApplications(
      std::vector<std::filesystem::path> exportFolders = systemExportFolders(),
      WindowManagerAccess windows = &WindowManager::shared);

  std::vector<InstalledApplication> installed() const override;

  // In the window manager's order; an application whose entry cannot be read, is hidden or is
  // not an application is left out. Entries hidden from menus count: their windows are there.
  std::vector<InstalledApplication> running() const override;

  // The data folders in precedence order: $XDG_DATA_HOME, $XDG_DATA_DIRS (default
  // /usr/local/share:/usr/share), the user's flatpak exports, then the export folders. Read
  // from the environment at every call; relative entries are ignored, repeats dropped.
  std::vector<std::filesystem::path> dataFolders() const;

  // The POSIX locale that translated names are chosen by: $LC_ALL, else $LC_MESSAGES, else
  // $LANG; empty when none is set.
  static std::string messagesLocale();

 private:
  std::vector<std::filesystem::path> exportFolders_;
  WindowManagerAccess windows_;
};

}  // namespace mivora
