#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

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

}  // namespace
}  // namespace mivora
