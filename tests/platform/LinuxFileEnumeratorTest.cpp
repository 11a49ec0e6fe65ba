#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/linux/LinuxFileEnumerator.h"
#include "store/IndexerTestSupport.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::ScratchFolder;

constexpr double kMarch2025 = 1'741'000'000;

std::optional<Date> birthOf(const fs::path& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0 ||
      !(status.stx_mask & STATX_BTIME)) {
    return std::nullopt;
  }
  return Date(std::chrono::duration_cast<Date::duration>(
      std::chrono::seconds(status.stx_btime.tv_sec) +
      std::chrono::nanoseconds(status.stx_btime.tv_nsec)));
}

// A file with a 2025 modification time, chmod'ed today: the chmod moved its inode change time,
// which neither date follows.
TEST(LinuxFileEnumeratorTest, CreatedAndAddedAreTheBirthTimeWhateverChangedTheInode) {
  const ScratchFolder scratch;
  const fs::path file = scratch.write("Documents/invoice.pdf", "%PDF");
  indexertest::setModified(file, kMarch2025);
  fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  const std::optional<Date> birth = birthOf(file);
  if (!birth) GTEST_SKIP() << "this file system keeps no birth time";

  const std::optional<FileValues> values = LinuxFileEnumerator().values(file.string());

  ASSERT_TRUE(values);
  EXPECT_EQ(values->modified, storetest::at(kMarch2025));
  EXPECT_EQ(values->created, birth);
  EXPECT_EQ(values->added, birth);
}

// procfs keeps an inode change time but no birth time.
TEST(LinuxFileEnumeratorTest, WithoutABirthTimeCreatedAndAddedAreAbsent) {
  const fs::path withoutBirth = "/proc/version";
  if (birthOf(withoutBirth)) GTEST_SKIP() << "procfs reports a birth time here";

  const std::optional<FileValues> values = LinuxFileEnumerator().values(withoutBirth.string());

  ASSERT_TRUE(values);
  EXPECT_TRUE(values->modified);
  EXPECT_FALSE(values->created);
  EXPECT_FALSE(values->added) << "the inode change time never stands in";
}

}  // namespace
}  // namespace mivora
