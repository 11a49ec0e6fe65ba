#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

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

void makeFolder(const fs::path& folder, mode_t mode) {
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

void makeSharedTrash(const fs::path& topdir) { makeFolder(topdir / ".Trash", 01777); }

// --- Emptying ---

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// A Trash that knows no mounts: only the (temporary) home Trash is emptied.
FreedesktopTrash homeOnlyTrash() {
  return FreedesktopTrash([] { return std::vector<fs::path>{}; });
}

TEST(FreedesktopTrashTest, emptyDeletesItemsAndRecordsButNotWhatLinksPointTo) {
  const ScratchFolder scratch;
  const fs::path keptFile = scratch.write("kept/notes.txt", "stay");
  const fs::path keptFolder = scratch.folder("kept/folder");
  scratch.write("kept/folder/inside.txt", "stay too");
  FreedesktopTrash trash = homeOnlyTrash();
  ASSERT_TRUE(trash.moveToTrash(scratch.write("plain.txt", "x")));
  const fs::path nested = scratch.write("tree/read-only/deep.txt", "x");
  ASSERT_EQ(::chmod(nested.parent_path().c_str(), 0500), 0);
  ASSERT_TRUE(trash.moveToTrash(scratch / "tree"));
  fs::create_symlink(keptFile, scratch / "file-link");
  fs::create_directory_symlink(keptFolder, scratch / "folder-link");
  ASSERT_TRUE(trash.moveToTrash(scratch / "file-link"));
  ASSERT_TRUE(trash.moveToTrash(scratch / "folder-link"));
  std::ofstream(homeTrash() / "info/gone.txt.trashinfo") << "[Trash Info]\nPath=/gone.txt\n";
  std::ofstream(homeTrash() / "directorysizes") << "4096 1700000000 tree\n";

  EXPECT_TRUE(trash.empty());

  EXPECT_TRUE(namesIn(homeTrash() / "files").empty());
  EXPECT_TRUE(namesIn(homeTrash() / "info").empty());
  EXPECT_FALSE(fs::exists(homeTrash() / "directorysizes"));
  EXPECT_EQ(contentsOf(keptFile), "stay");
  EXPECT_EQ(contentsOf(keptFolder / "inside.txt"), "stay too");
}

TEST(FreedesktopTrashTest, emptyingAnEmptyOrMissingTrashSucceeds) {
  FreedesktopTrash trash = homeOnlyTrash();
  EXPECT_TRUE(trash.empty());
  fs::remove_all(homeTrash());
  EXPECT_TRUE(trash.empty());
  EXPECT_FALSE(fs::exists(homeTrash())) << "emptying makes no Trash";
}

TEST(FreedesktopTrashTest, aTrashWhoseFilesFolderIsALinkIsNotEmptied) {
  const ScratchFolder scratch;
  const fs::path elsewhere = scratch.folder("elsewhere");
  scratch.write("elsewhere/keep.txt", "stay");
  FreedesktopTrash trash = homeOnlyTrash();
  fs::remove_all(homeTrash());
  fs::create_directories(homeTrash() / "info");
  fs::create_directory_symlink(elsewhere, homeTrash() / "files");

  EXPECT_FALSE(trash.empty());

  EXPECT_EQ(contentsOf(elsewhere / "keep.txt"), "stay");
  fs::remove(homeTrash() / "files");
  fs::create_directory(homeTrash() / "files");
}

// Puts an item and its record straight into the Trash folder `root`.
void plantItem(const fs::path& root, const std::string& name) {
  fs::create_directories(root / "files");
  fs::create_directories(root / "info");
  std::ofstream(root / "files" / name) << "x";
  std::ofstream(root / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << name << "\n";
}

TEST(FreedesktopTrashTest, emptyEmptiesTheUsersTrashAtEachMountTopThatPassesTheChecks) {
  const ScratchFolder scratch;
  const std::string uid = std::to_string(::getuid());
  const fs::path own = scratch.folder("own");  // only $topdir/.Trash-$uid
  const fs::path shared = scratch.folder("shared");  // an administrator's sticky .Trash
  makeSharedTrash(shared);
  const fs::path unsafe = scratch.folder("unsafe");  // a .Trash anyone may rename things in
  makeFolder(unsafe / ".Trash", 0777);
  makeFolder(unsafe / ".Trash" / uid, 0700);
  const auto ownRoot = FreedesktopTrash::trashFolderAtTop(own);
  const auto sharedRoot = FreedesktopTrash::trashFolderAtTop(shared);
  ASSERT_TRUE(ownRoot && sharedRoot);
  ASSERT_EQ(*sharedRoot, shared / ".Trash" / uid);
  plantItem(*ownRoot, "a.txt");
  plantItem(*sharedRoot, "b.txt");
  plantItem(unsafe / ".Trash" / uid, "c.txt");
  // The same mount listed twice, as a bind mount shows it.
  FreedesktopTrash trash([&] { return std::vector<fs::path>{own, shared, unsafe, own}; });

  EXPECT_TRUE(trash.empty());

  for (const fs::path& root : {*ownRoot, *sharedRoot}) {
    SCOPED_TRACE(root.string());
    EXPECT_TRUE(namesIn(root / "files").empty());
    EXPECT_TRUE(namesIn(root / "info").empty());
  }
  EXPECT_EQ(namesIn(unsafe / ".Trash" / uid / "files"), std::vector<std::string>{"c.txt"});
}

TEST(FreedesktopTrashTest, theMountTableListsTheRoot) {
  const auto tops = FreedesktopTrash::mountedFileSystems();
  EXPECT_NE(std::ranges::find(tops, fs::path("/")), tops.end());
}

// How a test prepares the top of a mount before its Trash is chosen.
struct TopdirCase {
  const char* name;
  std::function<void(const fs::path& topdir, const std::string& uid)> prepare;
  bool usesSharedTrash;
};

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
