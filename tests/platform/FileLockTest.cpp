#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/FileLock.h"
#include "platform/EndedLockHolder.h"
#include "platform/Eventually.h"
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

TEST(FileLock, aFileThatCannotBeOpenedIsUnavailableAndSaysWhy) {
  const storetest::ScratchFolder folder;
  fs::create_symlink(folder / "elsewhere.lock", folder / "link.lock");
  fs::create_directories(folder / "folder.lock");
  ASSERT_EQ(::mkfifo((folder / "pipe.lock").c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path file;
    std::string problem;
  };
  const Case cases[] = {
      {"in a missing folder", folder / "missing/index.lock", "its folder is missing"},
      {"a symbolic link at its name", folder / "link.lock",
       "a symbolic link is in its place, and the lock never follows one"},
      {"a folder at its name", folder / "folder.lock", "a folder is in its place"},
      {"a named pipe at its name", folder / "pipe.lock",
       "something other than a file is in its place"},
  };
  for (const Case& c : cases) {
    const FileLock lock(c.file, 0ms);
    EXPECT_EQ(lock.outcome(), Outcome::unavailable) << c.name;
    EXPECT_FALSE(lock.held()) << c.name;
    EXPECT_EQ(lock.problem(), c.problem) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder / "elsewhere.lock")) << "the link was not followed";
  EXPECT_EQ(FileLock(folder / "free.lock", 0ms).problem(), "");
}

// The holder is told as soon as its wait begins, once however long it waits; not when the lock
// is free, nor when it only tries once.
TEST(FileLock, aWaitingHolderIsToldOnceWhenItsWaitBegins) {
  const storetest::ScratchFolder folder;
  const fs::path file = folder / "index.sqlite-crawl.lock";
  int told = 0;
  const auto waiting = [&told] { ++told; };
  EXPECT_TRUE(FileLock(file, 10 * FileLock::kRetryInterval, {}, waiting).held());
  EXPECT_EQ(told, 0) << "a free lock";
  const FileLock other(file, 0ms);
  EXPECT_EQ(FileLock(file, 0ms, {}, waiting).outcome(), Outcome::timedOut);
  EXPECT_EQ(told, 0) << "one try";
  EXPECT_EQ(FileLock(file, 5 * FileLock::kRetryInterval, {}, waiting).outcome(),
            Outcome::timedOut);
  EXPECT_EQ(told, 1) << "a wait of several tries";
}

// A lock kept by a process that has ended but cannot let go of it is taken over by the next
// holder, which says from whom; waiters after it wait on the new holder, and the file at the
// path is still the lock.
TEST(FileLock, aHolderThatEndedButCannotLetGoIsTakenOverFrom) {
  const storetest::ScratchFolder folder;
  const fs::path file = folder / "index.sqlite-crawl.lock";
  const platformtest::EndedLockHolder ended(file);
  ASSERT_TRUE(ended.held());
  ASSERT_TRUE(platformtest::eventually([&] { return ended.isZombie(); }));
  EXPECT_EQ(FileLock(file, 0ms).outcome(), Outcome::timedOut) << "it still holds the lock";

  const FileLock next(file, std::chrono::minutes(2));
  ASSERT_EQ(next.outcome(), Outcome::held);
  EXPECT_EQ(next.tookOverFrom(), ended.pid());
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(FileLock(file, 3 * FileLock::kHolderLookInterval).outcome(), Outcome::timedOut)
      << "the lock is the new holder's, which has not ended";
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"index.sqlite-crawl.lock",
                                          "index.sqlite-crawl.lock.takeover"}))
      << "no file is left beside the lock and the guard of take-overs";
}

// Two waiters that find the same holder ended do not both take the lock over: one holds it, and
// the other waits on that one until it lets go.
TEST(FileLock, waitersThatFindTheHolderEndedTakeTheLockOverOneAtATime) {
  const storetest::ScratchFolder folder;
  const fs::path file = folder / "index.sqlite-crawl.lock";
  const platformtest::EndedLockHolder ended(file);
  ASSERT_TRUE(ended.held());
  ASSERT_TRUE(platformtest::eventually([&] { return ended.isZombie(); }));

  std::atomic<int> holding = 0;
  std::atomic<int> mostHolding = 0;
  std::atomic<int> tookOver = 0;
  std::atomic<int> held = 0;
  const auto waiter = [&] {
    const FileLock lock(file, std::chrono::minutes(2));
    if (!lock.held()) return;
    const int now = ++holding;
    int most = mostHolding;
    while (now > most && !mostHolding.compare_exchange_weak(most, now)) {
    }
    if (lock.tookOverFrom() == ended.pid()) ++tookOver;
    // Held long enough for the other waiter to look at the ended holder again.
    std::this_thread::sleep_for(2 * FileLock::kHolderLookInterval);
    --holding;
    ++held;
  };
  {
    std::jthread first(waiter);
    std::jthread second(waiter);
  }
  EXPECT_EQ(held, 2) << "each held the lock in turn";
  EXPECT_EQ(mostHolding, 1) << "never both at once";
  EXPECT_EQ(tookOver, 1);
}

}  // namespace
}  // namespace mivora
