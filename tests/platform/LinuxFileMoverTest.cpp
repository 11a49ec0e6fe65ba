#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/FileOperationsTestSupport.h"
#include "platform/linux/LinuxFileMover.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using filestest::contentsOf;
using filestest::namesIn;
using storetest::ScratchFolder;
using Outcome = FileMover::Outcome;

TEST(LinuxFileMoverTest, neverReplacesWhatIsAtTheDestination) {
  const ScratchFolder scratch;
  const fs::path from = scratch.write("a.txt", "a");
  const fs::path to = scratch.write("b.txt", "b");
  LinuxFileMover mover;

  EXPECT_EQ(mover.rename(from, to), Outcome::destinationExists);
  EXPECT_EQ(mover.copyThenDelete(from, to), Outcome::destinationExists);
  EXPECT_EQ(contentsOf(from), "a");
  EXPECT_EQ(contentsOf(to), "b");
}

TEST(LinuxFileMoverTest, copyThatCannotBeCompletedKeepsTheSourceAndLeavesNoCopy) {
  const ScratchFolder scratch;
  const fs::path folder = scratch.write("project/readme.md", "readme").parent_path();
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const fs::path destination = scratch.folder("elsewhere") / "project";

  EXPECT_EQ(LinuxFileMover().copyThenDelete(folder, destination), Outcome::failed);
  EXPECT_EQ(contentsOf(folder / "readme.md"), "readme");
  EXPECT_TRUE(namesIn(scratch / "elsewhere").empty());
}

TEST(LinuxFileMoverTest, statusTellsEntriesApartByDeviceAndInode) {
  const ScratchFolder scratch;
  const fs::path file = scratch.write("a.txt", "a");
  fs::create_hard_link(file, scratch / "same.txt");
  fs::create_symlink("a.txt", scratch / "link");
  LinuxFileMover mover;
  const auto links = FileMover::Links::notFollowed;

  EXPECT_TRUE(mover.status(file, links)->sameEntry(*mover.status(scratch / "same.txt", links)));
  EXPECT_FALSE(mover.status(file, links)->sameEntry(*mover.status(scratch / "link", links)));
  EXPECT_TRUE(mover.status(file, links)
                  ->sameEntry(*mover.status(scratch / "link", FileMover::Links::followed)));
  EXPECT_FALSE(mover.status(scratch / "gone", links));
}

}  // namespace
}  // namespace mivora
