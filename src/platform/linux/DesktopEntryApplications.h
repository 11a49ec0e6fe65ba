#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/InstalledApplications.h"

namespace mivora {

// Installed applications from the desktop entries ("*.desktop") in the "applications" folder
// of every XDG data folder. An entry's id is its path below that folder with "/" turned into
// "-"; the first folder in precedence order that has an id decides about it, so a user's
// entry (even a hidden one) shadows the system's. Entries that are hidden, not shown in
// menus, or not applications are left out. The files are read afresh at every call.
class DesktopEntryApplications final : public InstalledApplications {
 public:
  // The export folders of flatpak and snap, searched after the XDG data folders when the
  // session did not list them already.
  static std::vector<std::filesystem::path> systemExportFolders();

  explicit DesktopEntryApplications(
      std::vector<std::filesystem::path> exportFolders = systemExportFolders());

  std::vector<InstalledApplication> installed() const override;

  // TODO: report the applications of open windows once the window source exists; until then
  // no application counts as running.
  std::vector<InstalledApplication> running() const override { return {}; }

  // The data folders in precedence order: $XDG_DATA_HOME, $XDG_DATA_DIRS (default
  // /usr/local/share:/usr/share), the user's flatpak exports, then the export folders. Read
  // from the environment at every call; relative entries are ignored, repeats dropped.
  std::vector<std::filesystem::path> dataFolders() const;

  // The POSIX locale that translated names are chosen by: $LC_ALL, else $LC_MESSAGES, else
  // $LANG; empty when none is set.
  static std::string messagesLocale();

 private:
  std::vector<std::filesystem::path> exportFolders_;
};

}  // namespace mivora
