#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/UserFolders.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// "Title=path" for each folder, the home folder written as "~".
std::vector<std::string> described(const std::vector<UserFolder>& folders, const fs::path& home) {
  std::vector<std::string> lines;
  for (const auto& folder : folders) {
    std::string path = folder.path.string();
    if (path.starts_with(home.string())) path = "~" + path.substr(home.string().size());
    lines.push_back(folder.title + "=" + path);
  }
  return lines;
}

TEST(UserFoldersTest, readsTheUserDirsConfiguration) {
  const fs::path home = "/home/ann";
  const std::vector<std::string> defaults = {
      "Desktop=~/Desktop", "Documents=~/Documents", "Downloads=~/Downloads",
      "Pictures=~/Pictures", "Movies=~/Videos", "Music=~/Music"};
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no configuration", "", defaults},
      {"translated folders",
       "# written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
       "XDG_VIDEOS_DIR=\"$HOME/Videos\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n",
       {"Desktop=~/Schreibtisch", "Documents=~/Dokumente", "Downloads=~/Downloads",
        "Pictures=~/Bilder", "Movies=~/Videos", "Music=~/Musik"}},
      {"a folder switched off by naming the home folder",
       "XDG_MUSIC_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n",
       {"Documents=~/Documents", "Downloads=~/Downloads", "Pictures=~/Pictures",
        "Movies=~/Videos"}},
      {"absolute, escaped and spaced values",
       "XDG_DOWNLOAD_DIR=\"/mnt/big disk/in\"\n  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"  \r\n",
       {"Desktop=~/Desktop", "Documents=~/Documents", "Downloads=/mnt/big disk/in",
        "Pictures=~/My \"Pics\"", "Movies=~/Videos", "Music=~/Music"}},
      {"forms the format does not allow",
       "XDG_DESKTOP_DIR=$HOME/Unquoted\nXDG_DOCUMENTS_DIR=\"Relative\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOMEWORK\"\n#XDG_MUSIC_DIR=\"$HOME/Commented\"\n",
       defaults},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(described(userFolders(home, c.config), home), c.expected) << c.name;
  }
}

TEST(UserFoldersTest, readsTheFileOfTheUsersConfigurationFolder) {
  const fs::path file = paths::xdgConfigHome() / "user-dirs.dirs";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";

  const auto folders = userFolders();
  fs::remove(file);

  ASSERT_EQ(folders.size(), 6U);
  EXPECT_EQ(folders[4], (UserFolder{"Movies", paths::home() / "Filme"}));
}

}  // namespace
}  // namespace mivora
