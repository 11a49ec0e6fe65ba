#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/model/StandardFolders.h"
#include "platform/Paths.h"
#include "platform/ScopedEnvironment.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using platformtest::ScopedEnvironment;

const fs::path kHome = "/home/ann";

constexpr std::string_view kLocalisedConfig =
    "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements/\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
    "XDG_VIDEOS_DIR=\"/media/films\"\n"
    "XDG_MUSIC_DIR=\"$HOME\"\n";  // switched off

StandardFolders localised() {
  return StandardFolders::from(kHome, userFolders(kHome, kLocalisedConfig));
}

TEST(StandardFolders, followUserDirsAndFallBackToTheEnglishNames) {
  const StandardFolders folders = localised();

  EXPECT_EQ(folders.desktop, kHome / "Bureau");
  EXPECT_EQ(folders.downloads, kHome / "Téléchargements");
  EXPECT_EQ(folders.documents, kHome / "Dokumente");
  EXPECT_EQ(folders.pictures, kHome / "Bilder");
  EXPECT_EQ(folders.screenshots(), kHome / "Bilder/Screenshots");
  EXPECT_EQ(folders.videos, fs::path("/media/films"));
  EXPECT_EQ(folders.music, kHome / "Music") << "a switched-off folder keeps its English name";
  EXPECT_EQ(StandardFolders::from(kHome, userFolders(kHome, "")).downloads, kHome / "Downloads");
}

TEST(StandardFolders, nameTheUsersFolderForAQueryFolderWord) {
  const StandardFolders folders = localised();
  struct Case {
    const char* english;
    const char* local;
  };
  const Case cases[] = {{"Downloads", "Téléchargements"}, {"Desktop", "Bureau"},
                        {"Pictures", "Bilder"},           {"Videos", "films"},
                        {"Music", "Music"},               {"Public", "Public"}};
  for (const Case& c : cases) EXPECT_EQ(folders.localName(c.english), c.local) << c.english;
  EXPECT_EQ(folders.folderNamed("films"), fs::path("/media/films"));
  EXPECT_EQ(folders.folderNamed("Downloads"), std::nullopt);
}

TEST(StandardFolders, filesArriveInDownloadsAndDesktopUnderAnyOfTheirNames) {
  const StandardFolders folders = localised();
  struct Case {
    const char* path;
    bool arrives;
  };
  const Case cases[] = {
      {"/home/ann/Téléchargements/report.pdf", true},
      {"/home/ann/Bureau/notes.txt", true},
      {"/mnt/usb/Downloads/setup.deb", true},
      {"/home/ann/Desktop/old.txt", true},
      {"/home/ann/Téléchargements-old/report.pdf", false},
      {"/home/ann/Dokumente/report.pdf", false},
      {"/home/ann/Bilder/photo.jpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(folders.receivesArrivals(c.path), c.arrives) << c.path;
}

TEST(StandardFolders, readTheUsersFileAgainOnlyWhenItChanged) {
  const fs::path config = paths::home() / "standard-folders-config";
  fs::create_directories(config);
  const ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
  const fs::path home = paths::home();
  EXPECT_EQ(StandardFolders::of(home).downloads, home / "Downloads");

  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
  EXPECT_EQ(StandardFolders::of(home).downloads, home / "Téléchargements");
  EXPECT_EQ(StandardFolders::userFolderName("Downloads"), "Téléchargements");
  EXPECT_EQ(StandardFolders::userFolderName(std::nullopt), std::nullopt);
  EXPECT_EQ(StandardFolders::of("/home/other").downloads, fs::path("/home/other/Téléchargements"));

  fs::remove_all(config);
  EXPECT_EQ(StandardFolders::of(home).downloads, home / "Downloads");
}

}  // namespace
}  // namespace mivora
