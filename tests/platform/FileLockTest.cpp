#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stop_token>

#include "platform/FileLock.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = FileLock::Outcome;

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(FileLock, oneHolderAtATimeUntilItLetsGo) {
  const storetest::ScratchFolder folder;
  const fs::path file = folder / "index.sqlite-crawl.lock";
  std::stop_source stopped;
  stopped.request_stop();
  {
    const FileLock first(file, 0ms);
    ASSERT_EQ(first.outcome(), Outcome::held);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(FileLock(file, 0ms).outcome(), Outcome::timedOut) << "a second holder in one process";
    EXPECT_EQ(FileLock(file, 3 * FileLock::kRetryInterval).outcome(), Outcome::timedOut);
    EXPECT_EQ(FileLock(file, std::chrono::hours(1), stopped.get_token()).outcome(),
              Outcome::stopped);
  }
  EXPECT_EQ(FileLock(file, 0ms).outcome(), Outcome::held) << "the first one let go";
  EXPECT_TRUE(fs::is_regular_file(file)) << "the file stays for the next holder";
}

TEST(FileLock, aFileThatCannotBeOpenedIsUnavailable) {
  const storetest::ScratchFolder folder;
  fs::create_symlink(folder / "elsewhere.lock", folder / "link.lock");
  struct Case {
    const char* name;
    fs::path file;
  };
  const Case cases[] = {{"in a missing folder", folder / "missing/index.lock"},
                        {"a symbolic link at its name", folder / "link.lock"}};
  for (const Case& c : cases) {
    const FileLock lock(c.file, 0ms);
    EXPECT_EQ(lock.outcome(), Outcome::unavailable) << c.name;
    EXPECT_FALSE(lock.held()) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder / "elsewhere.lock")) << "the link was not followed";
}

}  // namespace
}  // namespace mivora
