#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <string>

#include "NamedRows.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/linux/FreedesktopTrash.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using filestest::contentsOf;
using filestest::homeTrash;
using storetest::ScratchFolder;

fs::path infoOf(const fs::path& trashed) {
  return trashed.parent_path().parent_path() / "info" /
         (trashed.filename().string() + ".trashinfo");
}

TEST(FreedesktopTrashTest, recordsTheEncodedPathAndTheLocalDeletionTime) {
  const ScratchFolder scratch;
  const fs::path item = scratch.write("Grüße & 100%.txt", "x");
  FreedesktopTrash trash;

  const auto trashed = trash.moveToTrash(item);

  ASSERT_TRUE(trashed);
  EXPECT_EQ(*trashed, homeTrash() / "files/Grüße & 100%.txt");
  const std::regex expected("\\[Trash Info\\]\nPath=" + scratch.path().string() +
                            "/Gr%C3%BC%C3%9Fe%20%26%20100%25\\.txt\n"
                            "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  EXPECT_TRUE(std::regex_match(contentsOf(infoOf(*trashed)), expected))
      << contentsOf(infoOf(*trashed));
  struct stat status {};
  ASSERT_EQ(::stat(infoOf(*trashed).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  trash.forget(*trashed);
  EXPECT_FALSE(fs::exists(infoOf(*trashed)));
  fs::remove(*trashed);
}

TEST(FreedesktopTrashTest, sameNameTwiceKeepsBothUnderNumberedNames) {
  const ScratchFolder scratch;
  FreedesktopTrash trash;
  const auto first = trash.moveToTrash(scratch.write("a/report.pdf", "first"));
  const auto second = trash.moveToTrash(scratch.write("b/report.pdf", "second"));

  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->filename(), "report 2.pdf");
  EXPECT_EQ(contentsOf(*first), "first");
  EXPECT_EQ(contentsOf(*second), "second");
  EXPECT_NE(contentsOf(infoOf(*second)).find("/b/report.pdf\n"), std::string::npos);
  for (const auto& trashed : {*first, *second}) {
    trash.forget(trashed);
    fs::remove(trashed);
  }
}

TEST(FreedesktopTrashTest, itemOnAnotherMountGoesToThatMountsTrash) {
  struct stat home {};
  struct stat shm {};
  const fs::path top = "/dev/shm";
  const fs::path mountTrash = top / (".Trash-" + std::to_string(::getuid()));
  if (::stat(paths::home().c_str(), &home) != 0 || ::stat(top.c_str(), &shm) != 0 ||
      home.st_dev == shm.st_dev || ::access(top.c_str(), W_OK) != 0 || fs::exists(top / ".Trash") ||
      fs::exists(mountTrash))
    GTEST_SKIP() << "needs a writable tmpfs at /dev/shm, on another device, without a Trash yet";
  std::string pattern = (top / "mivora-trash-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  std::ofstream(folder / "clip.txt") << "x";

  const auto trashed = FreedesktopTrash().moveToTrash(folder / "clip.txt");

  ASSERT_TRUE(trashed);
  EXPECT_EQ(*trashed, mountTrash / "files/clip.txt");
  EXPECT_NE(
      contentsOf(infoOf(*trashed)).find("\nPath=" + folder.filename().string() + "/clip.txt\n"),
      std::string::npos);  // relative to the mount's top
  EXPECT_FALSE(fs::exists(homeTrash() / "files/clip.txt"));
  fs::remove_all(mountTrash);
  fs::remove_all(folder);
}

// How a test prepares the top of a mount before its Trash is chosen.
struct TopdirCase {
  const char* name;
  std::function<void(const fs::path& topdir, const std::string& uid)> prepare;
  bool usesSharedTrash;
};

void makeFolder(const fs::path& folder, mode_t mode) {
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

void makeSharedTrash(const fs::path& topdir) { makeFolder(topdir / ".Trash", 01777); }

class TopdirTrash : public testing::TestWithParam<TopdirCase> {};

TEST_P(TopdirTrash, usesTheSharedTrashOnlyWhenItAndTheUsersFolderInItAreSafe) {
  const ScratchFolder scratch;
  const fs::path topdir = scratch.folder("mount");
  const std::string uid = std::to_string(::getuid());
  GetParam().prepare(topdir, uid);
  if (testing::Test::IsSkipped()) return;

  const auto trash = FreedesktopTrash::trashFolderAtTop(topdir);

  ASSERT_TRUE(trash);
  const fs::path expected = GetParam().usesSharedTrash ? topdir / ".Trash" / uid : topdir / (".Trash-" + uid);
  EXPECT_EQ(*trash, expected);
  struct stat status {};
  ASSERT_EQ(::lstat(trash->c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_uid, ::getuid());
  EXPECT_TRUE(fs::is_directory(*trash / "files") && fs::is_directory(*trash / "info"));
}

INSTANTIATE_TEST_SUITE_P(
    FreedesktopTrash, TopdirTrash,
    testing::Values(
        TopdirCase{"NoSharedTrash", [](const fs::path&, const std::string&) {}, false},
        TopdirCase{"SharedTrashGetsTheUsersFolder",
                   [](const fs::path& top, const std::string&) { makeSharedTrash(top); }, true},
        TopdirCase{"UsersPrivateFolderAlreadyThere",
                   [](const fs::path& top, const std::string& uid) {
                     makeSharedTrash(top);
                     makeFolder(top / ".Trash" / uid, 0700);
                   },
                   true},
        TopdirCase{"SharedTrashWithoutStickyBit",
                   [](const fs::path& top, const std::string&) { makeFolder(top / ".Trash", 0777); }, false},
        TopdirCase{"SharedTrashIsALink",
                   [](const fs::path& top, const std::string&) {
                     makeFolder(top / "elsewhere", 01777);
                     fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
                   },
                   false},
        TopdirCase{"UsersFolderOpenToOthers",
                   [](const fs::path& top, const std::string& uid) {
                     makeSharedTrash(top);
                     makeFolder(top / ".Trash" / uid, 0755);
                   },
                   false},
        TopdirCase{"UsersFolderIsALink",
                   [](const fs::path& top, const std::string& uid) {
                     makeSharedTrash(top);
                     makeFolder(top / "elsewhere", 0700);
                     fs::create_directory_symlink(top / "elsewhere", top / ".Trash" / uid);
                   },
                   false},
        TopdirCase{"UsersFolderOwnedBySomeoneElse",
                   [](const fs::path& top, const std::string& uid) {
                     makeSharedTrash(top);
                     const fs::path folder = top / ".Trash" / uid;
                     makeFolder(folder, 0700);
                     if (::chown(folder.c_str(), ::getuid() + 1, static_cast<gid_t>(-1)) != 0)
                       GTEST_SKIP() << "giving a folder to another user needs root";
                   },
                   false}),
    rowName);

}  // namespace
}  // namespace mivora
