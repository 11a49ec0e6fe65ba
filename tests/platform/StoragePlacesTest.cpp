#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/linux/StoragePlaces.h"
#include "store/ScratchFolder.h"

// The links on a path's way, followed once and kept: a path through a link is placed where the
// link leads, asking no storage again.
namespace mivora {
namespace {

namespace fs = std::filesystem;

TEST(StoragePlaces, aPathIsPlacedWhereTheLinksOnItsWayLead) {
  const storetest::ScratchFolder folder;
  const std::string root = fs::canonical(folder.path()).string();
  fs::create_directories(folder.path() / "disk/reports");
  fs::create_directory_symlink("disk", folder.path() / "relative");
  fs::create_directory_symlink(folder.path() / "disk/reports", folder.path() / "absolute");
  fs::create_directory_symlink("relative/reports", folder.path() / "chain");
  fs::create_directory_symlink("loop-b", folder.path() / "loop-a");
  fs::create_directory_symlink("loop-a", folder.path() / "loop-b");
  fs::create_directory_symlink("..", folder.path() / "disk/reports/up");
  struct Case {
    std::string path;
    std::string place;
  };
  const Case cases[] = {
      {"/relative/reports/a.txt", "/disk/reports/a.txt"},
      {"/absolute/a.txt", "/disk/reports/a.txt"},
      {"/chain/a.txt", "/disk/reports/a.txt"},
      {"/absolute/up/reports", "/disk/reports"},
      {"/relative", "/disk"},
      {"/disk/reports/a.txt", "/disk/reports/a.txt"},
      {"/missing/a.txt", "/missing/a.txt"},
  };
  StoragePlaces places;
  const auto askEvery = [](const std::string&) { return StoragePlaces::Step::ask; };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.path);
    EXPECT_EQ(places.known(root + "/loop-a/x"), root + "/loop-a/x") << "asks nothing";
    int calls = 0;
    places.follow(root + each.path, askEvery, [&calls] { ++calls; });
    EXPECT_GT(calls, 0);
    EXPECT_EQ(places.known(root + each.path), root + each.place);
  }
  places.follow(root + "/loop-a/x", askEvery, [] {});  // ends
  EXPECT_EQ(places.known(root + "/relative/new.txt"), root + "/disk/new.txt") << "kept";

  // A link pointed elsewhere is read again when a path through it is followed again.
  fs::remove(folder.path() / "relative");
  fs::create_directories(folder.path() / "other");
  fs::create_directory_symlink("other", folder.path() / "relative");
  places.follow(root + "/relative/a.txt", askEvery, [] {});
  EXPECT_EQ(places.known(root + "/relative/a.txt"), root + "/other/a.txt");
  // A step known to be a folder (a mount point) is not asked.
  int calls = 0;
  places.follow(root + "/relative", [](const std::string&) { return StoragePlaces::Step::folder; },
                [&calls] { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace mivora
