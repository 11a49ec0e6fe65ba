#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserFolders.h"

namespace mivora {

// The user's standard folders as user-dirs.dirs names them (localised names such as
// "Téléchargements" included), each the English name under the home folder when the file
// names none or switches it off. A value; any thread.
struct StandardFolders {
  // The folder below Pictures where GNOME and KDE save screenshots.
  static constexpr std::string_view kScreenshotsFolderName = "Screenshots";

  // From the user's user-dirs.dirs, its "$HOME" standing for `home`. The file is read again
  // only when it changed, so asking once per search, crawl or scan is cheap; a loop over many
  // files asks once before it.
  static StandardFolders of(const std::filesystem::path& home);
  // The same for the user's home folder.
  static StandardFolders current();
  // From folders the user-dirs reader gave for `home`.
  static StandardFolders from(const std::filesystem::path& home,
                              const std::vector<UserFolder>& folders);

  // Where GNOME and KDE save screenshots: the Screenshots folder of Pictures.
  std::filesystem::path screenshots() const;

  // The user's own name of the standard folder that `englishName` names ("Downloads",
  // "Desktop", "Documents", "Music", "Pictures", "Videos"), e.g. "Téléchargements"; any other
  // name comes back unchanged.
  std::string localName(std::string_view englishName) const;

  // A query's folder word ("Downloads") as the user's folder is named ("Téléchargements"),
  // so it matches where the files are; nothing stays nothing.
  static std::optional<std::string> userFolderName(const std::optional<std::string>& englishName);

  // The standard folder whose own name is `name` (as `localName` gives it); nothing when none
  // is.
  std::optional<std::filesystem::path> folderNamed(std::string_view name) const;

  // Whether a file at the path may have arrived from elsewhere (downloaded, saved from a
  // message), so its provenance is worth a read: it lies in the Downloads or Desktop folder,
  // or its path passes through "/Downloads" or "/Desktop" anywhere (another disk's downloads).
  bool receivesArrivals(std::string_view path) const;

  std::filesystem::path desktop;
  std::filesystem::path documents;
  std::filesystem::path downloads;
  std::filesystem::path music;
  std::filesystem::path pictures;
  std::filesystem::path videos;

  friend bool operator==(const StandardFolders&, const StandardFolders&) = default;
};

}  // namespace mivora
