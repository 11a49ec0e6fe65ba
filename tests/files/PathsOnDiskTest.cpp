#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/files/PathsOnDisk.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/StorageJudge.h"
#include "runtime/FailureLines.h"
#include "store/ScratchFolder.h"

// The search's check of the paths it shows, against a FUSE share (skipped without /dev/fuse):
// a share whose server fails or went away, and one that answers every call slowly.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int linesSaying(const testenv::FailureLines& log, const std::string& words) {
  int count = 0;
  for (const std::string& line : log.lines()) count += line.find(words) != std::string::npos;
  return count;
}

// The threads of this process.
std::size_t threadCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A share that starts failing while the program runs (its server errs, or is gone): the paths a
// search checks on it are shown by their names, not taken for gone, and the judge is told
// once, as the crawl tells it.
TEST(PathsOnDisk, aShareThatStartsFailingKeepsItsPathsShownByNameAndIsJudgedOnce) {
  for (const std::string error : {"EIO", "ENOTCONN"}) {
    SCOPED_TRACE(error);
    const storetest::ScratchFolder folder;
    const fs::path shown = folder.path() / "shown";
    fs::create_directories(shown / "contracts");
    std::ofstream(shown / "contracts/quokka-lease.txt") << "the lease\n";
    std::ofstream(shown / "quokka-survey.txt") << "the survey\n";
    const fs::path flag = folder.path() / "failing";
    const fs::path share = folder.path() / "nas";
    std::string whyNot;
    const auto storage =
        platformtest::HungStorage::failingMirror(share, shown, flag, error, {"."}, whyNot);
    if (!storage) GTEST_SKIP() << whyNot;
    const auto judge = std::make_shared<StorageJudge>(StorageJudge::Options{.lookAgain = 24h});
    const std::vector<std::string> paths = {(share / "quokka-survey.txt").string(),
                                            (share / "contracts/quokka-lease.txt").string()};
    {
      PathsOnDisk answering(judge);
      for (const std::string& path : paths) ASSERT_EQ(answering.canonical(path), path);
    }
    std::ofstream(flag) << "failing\n";
    const testenv::FailureLines log;
    // The kernel may answer from what it keeps of the share for a moment.
    bool shownByName = true;
    ASSERT_TRUE(platformtest::eventually([&] {
      PathsOnDisk search(judge);
      for (const std::string& path : paths) shownByName &= search.canonical(path) == path;
      return judge->waits(paths.front());
    })) << "the search never told the judge";
    EXPECT_TRUE(shownByName) << "a path of the failing share was taken for gone";
    for (int search = 0; search < 3; ++search) {
      SCOPED_TRACE(search);
      PathsOnDisk failing(judge);
      for (const std::string& path : paths) {
        EXPECT_EQ(failing.canonical(path), path) << "shown by its name";
        EXPECT_TRUE(failing.exists(path));
      }
    }
    EXPECT_TRUE(judge->waits(paths.front()));
    EXPECT_EQ(linesSaying(log, "the storage at " + share.string() + " failed"), 1);
    fs::remove(flag);
  }
}

// A link in the home onto a share that stopped answering: the searches listing the share's files
// through it show them by name, the first one alone waits, and none after it leaves a thread;
// the home, which holds the program's own state, is never taken for slow.
TEST(PathsOnDisk, searchesThroughALinkOntoAStoppedShareWaitOnceAndLeaveNoThread) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder.path() / "home";
  const fs::path shown = folder.path() / "shown";
  const fs::path flag = folder.path() / "stalled";
  fs::create_directories(shown / "contracts");
  fs::create_directories(home);
  for (const char* name : {"harbor-lease.txt", "contracts/harbor-deed.txt", "harbor-map.txt"})
    std::ofstream(shown / name) << "the harbor\n";
  std::ofstream(flag) << "stalled\n";
  const fs::path share = folder.path() / "share";
  std::string whyNot;
  const auto storage = platformtest::HungStorage::mirror(share, shown, flag, {"."}, whyNot,
                                                         /*attributesWait=*/true);
  if (!storage) GTEST_SKIP() << whyNot;
  struct Answering {
    fs::path flag;
    ~Answering() { fs::remove(flag); }
  } answering{flag};
  fs::create_directory_symlink(share, home / "nas");
  const std::string local = (home / "harbor-notes.txt").string();
  std::ofstream(local) << "notes\n";
  const auto judge = std::make_shared<StorageJudge>(
      StorageJudge::Options{.patience = 500ms, .ownStateFolder = home.string()});
  const std::string homeStorage = StorageJudge::storageOf(home.string());
  const auto search = [&] {
    PathsOnDisk checks(judge);
    for (const char* name : {"harbor-lease.txt", "contracts/harbor-deed.txt", "harbor-map.txt"}) {
      const std::string path = (home / "nas" / name).string();
      EXPECT_EQ(checks.canonical(path), path) << "shown by its name";
    }
    EXPECT_EQ(checks.canonical(local), local);
    EXPECT_FALSE(judge->answersSlowly(homeStorage)) << "the whole home taken for slow";
  };
  search();
  const std::string onShare = (home / "nas/harbor-lease.txt").string();
  EXPECT_TRUE(platformtest::eventually([&] { return judge->waits(onShare); }, 5s))
      << "the share behind the link is never judged";
  const std::size_t threads = threadCount();
  for (int later = 1; later < 10; ++later) {
    SCOPED_TRACE(later);
    // What the first search left waiting has ended as far as it will.
    ASSERT_TRUE(platformtest::eventually([&] { return !judge->answersSlowly(homeStorage); }));
    const auto started = std::chrono::steady_clock::now();
    search();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  }
  EXPECT_TRUE(platformtest::eventually([&] { return threadCount() <= threads; }, 5s))
      << threadCount() << " threads after the first search left " << threads;
}

// A share that answers every call slowly: a file deleted on it may be shown by its name while
// its check has not answered, but once one did, no later search shows it.
TEST(PathsOnDisk, aFileDeletedOnASlowShareIsLeftOutOnceACheckAnsweredItGone) {
  const storetest::ScratchFolder folder;
  const fs::path shown = folder.path() / "shown";
  fs::create_directories(shown / "clients/harbor/contracts");
  std::vector<std::string> names;
  for (int file = 0; file < 6; ++file) {
    names.push_back("clients/harbor/contracts/harbor-" + std::to_string(file) + ".txt");
    std::ofstream(shown / names.back()) << "contract " << file << "\n";
  }
  const fs::path share = folder.path() / "nas";
  std::string whyNot;
  const auto storage = platformtest::HungStorage::slowMirror(share, shown, 100, whyNot);
  if (!storage) GTEST_SKIP() << whyNot;
  const auto judge = std::make_shared<StorageJudge>();
  auto heardGone = std::make_shared<std::vector<std::string>>();
  auto heardMutex = std::make_shared<std::mutex>();
  const auto listening =
      PathsOnDisk::listenToPathsFoundGone([heardGone, heardMutex](const std::string& path) {
        std::lock_guard lock(*heardMutex);
        heardGone->push_back(path);
      });
  // Checked first in a search: a look at it asks the share of each folder on its way, far longer
  // than a search waits.
  const std::string deleted = (share / names.front()).string();
  fs::remove(shown / names.front());
  const auto searchShows = [&] {
    PathsOnDisk search(judge);
    bool showsDeleted = false;
    for (const std::string& name : names) {
      const std::string path = (share / name).string();
      if (search.canonical(path) && path == deleted) showsDeleted = true;
    }
    return showsDeleted;
  };
  searchShows();
  const std::string storageOfShare = StorageJudge::storageOf(share.string());
  EXPECT_TRUE(judge->answersSlowly(storageOfShare))
      << "the first search's look took longer than it waits: told to the judge";
  EXPECT_FALSE(std::make_shared<StorageJudge>()->answersSlowly(storageOfShare));
  ASSERT_TRUE(platformtest::eventually([&] { return !searchShows(); }))
      << "a deleted file stays listed";
  {
    std::lock_guard lock(*heardMutex);
    EXPECT_EQ(std::count(heardGone->begin(), heardGone->end(), deleted), 1)
        << "the panel is told once, when the check after the search that showed it answered";
  }
  for (int search = 0; search < 5; ++search) EXPECT_FALSE(searchShows()) << search;
  for (std::size_t file = 1; file < names.size(); ++file) {
    PathsOnDisk search(judge);
    EXPECT_TRUE(search.canonical((share / names[file]).string())) << names[file];
  }
  EXPECT_FALSE(judge->anyWaiting()) << "a slow share is not judged not answering";
}

// A share whose server went away, checked first in a search: its path is shown by name, and the
// search's later checks on storage that answers are not held behind the one left waiting.
TEST(PathsOnDisk, aCheckLeftWaitingOnAShareHoldsBackNoOtherStorage) {
  const storetest::ScratchFolder folder;
  const fs::path shown = folder.path() / "shown";
  fs::create_directories(shown);
  std::ofstream(shown / "harbor-lease.txt") << "the lease\n";
  const fs::path flag = folder.path() / "stalled";
  std::ofstream(flag) << "stalled\n";
  const fs::path share = folder.path() / "nas";
  std::string whyNot;
  const auto storage = platformtest::HungStorage::mirror(share, shown, flag, {"."}, whyNot,
                                                         /*attributesWait=*/true);
  if (!storage) GTEST_SKIP() << whyNot;
  struct Answering {
    fs::path flag;
    ~Answering() { fs::remove(flag); }
  } answering{flag};
  const auto judge = std::make_shared<StorageJudge>();
  const std::string local = (folder.path() / "harbor-notes.txt").string();
  std::ofstream(local) << "notes\n";
  const std::string deletedLocal = (folder.path() / "harbor-old.txt").string();

  PathsOnDisk search(judge);
  const std::string onShare = (share / "harbor-lease.txt").string();
  EXPECT_EQ(search.canonical(onShare), onShare) << "shown by its name";
  EXPECT_EQ(search.canonical(local), local);
  EXPECT_FALSE(search.canonical(deletedLocal)) << "a local file found gone, not shown by name";
  EXPECT_FALSE(search.exists(deletedLocal));
}

}  // namespace
}  // namespace mivora
