#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// One of the user's standard folders, with the title the launcher shows for it.
struct UserFolder {
  // "Desktop", "Documents", "Downloads", "Pictures", "Movies" or "Music"
  std::string title;
  std::filesystem::path path;  // absolute; not checked to exist
  friend bool operator==(const UserFolder&, const UserFolder&) = default;
};

// The user's standard folders as the XDG user-dirs configuration names them
// ($XDG_CONFIG_HOME/user-dirs.dirs), in the order Desktop, Documents, Downloads, Pictures,
// Movies (the videos folder), Music. A folder the file does not name, or names in a form other
// than "$HOME/…" or an absolute path, is the English default under the home folder
// ("~/Videos" for Movies). A folder set to the home folder itself is switched off and left out.
// The file is read at every call.
std::vector<UserFolder> userFolders();

// The same for the given home folder and configuration text (the contents of user-dirs.dirs).
std::vector<UserFolder> userFolders(const std::filesystem::path& home, std::string_view config);

// The same for the given home folder ("$HOME" in the file stands for it), from the user's file.
std::vector<UserFolder> userFolders(const std::filesystem::path& home);

// The user's user-dirs.dirs, whether it exists or not.
std::filesystem::path userDirsFile();

}  // namespace mivora
