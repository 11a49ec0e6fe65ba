#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <thread>

#include "core/store/FileSystemWatcher.h"
#include "platform/HungStorage.h"
#include "platform/linux/InotifyFileEventSource.h"
#include "platform/linux/WatchBudget.h"
#include "runtime/FailureLines.h"
#include "store/ScratchFolder.h"
#include "store/WatcherTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::DeliveryRecorder;
using storetest::ScratchFolder;
using Strings = std::vector<std::string>;

std::unique_ptr<InotifyFileEventSource> openOver(const fs::path& root, const IndexPolicy& policy,
                                                 FileEventSource::Options options = {}) {
  return InotifyFileEventSource::open(
      {root.string()},
      [policy](const std::string& folder) {
        return FileSystemWatcher::entersFolder(folder, policy);
      },
      std::move(options));
}

// Looks without a watch come every second here, so a test waits for them briefly.
FileEventSource::Options cappedAt(std::size_t watches) {
  return {.maxWatches = watches, .lookEvery = std::chrono::seconds(1)};
}

// Waits on the source until the condition holds for what arrived, or patience runs out.
FileEvents waitUntil(FileEventSource& source, const std::function<bool(const FileEvents&)>& done) {
  FileEvents gathered;
  const auto deadline = std::chrono::steady_clock::now() + DeliveryRecorder::kPatience;
  while (!done(gathered) && std::chrono::steady_clock::now() < deadline) {
    FileEvents events = source.wait(std::chrono::milliseconds(100));
    gathered.paths.insert(gathered.paths.end(), events.paths.begin(), events.paths.end());
    gathered.overflowed = gathered.overflowed || events.overflowed;
  }
  return gathered;
}

bool contains(const FileEvents& events, const fs::path& path) {
  return std::ranges::find(events.paths, path.string()) != events.paths.end();
}

TEST(InotifyFileEventSourceTest, watchesOnlyFoldersTheCrawlEnters) {
  const ScratchFolder root;
  for (const char* folder : {"src/lib", "node_modules/pkg", ".hidden", "private", "Build"}) {
    root.folder(folder);
  }
  const IndexPolicy policy({(root / "private").string()}, {}, {});
  const auto source = openOver(root.path(), policy);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->watchedFolders(),
            (Strings{root.path().string(), (root / "Build").string(), (root / "src").string(),
                     (root / "src/lib").string()}));
}

// The watches ran out: a folder made past them is listed instead, and what comes into it is
// reported all the same, without events lost.
TEST(InotifyFileEventSourceTest, aFolderMadePastTheWatchLimitIsListedAndWhatComesIntoItReported) {
  const ScratchFolder root;
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy(), cappedAt(1));
  fs::create_directory(root / "one-too-many");
  FileEvents events =
      waitUntil(*source, [&](const FileEvents& e) { return contains(e, root / "one-too-many"); });
  EXPECT_EQ(source->listedFolders(), Strings{(root / "one-too-many").string()});
  root.write("one-too-many/new.txt", "new");
  events = waitUntil(
      *source, [&](const FileEvents& e) { return contains(e, root / "one-too-many/new.txt"); });
  EXPECT_TRUE(contains(events, root / "one-too-many/new.txt"));
  EXPECT_FALSE(events.overflowed);
}

// A tree larger than the watches the system gives: the folders past them are listed every few
// seconds, a file added or changed there is reported, and the running out is told once, with
// the setting that raises the limit.
TEST(InotifyFileEventSourceTest, aTreeLargerThanTheWatchLimitSeesChangesInItsUnwatchedFolders) {
  const testenv::FailureLines failures;
  const ScratchFolder root;
  for (const char* folder : {"a", "b", "c", "d"}) root.write(std::string(folder) + "/old.txt", "1");
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy(), cappedAt(2));
  ASSERT_EQ(source->listedFolders().size(), 3u);
  const fs::path unwatched = source->listedFolders().back();
  EXPECT_FALSE(source->wait(std::chrono::milliseconds(0)).overflowed);
  root.write((unwatched / "new.txt").string().substr(root.path().string().size() + 1), "new");
  std::ofstream(unwatched / "old.txt", std::ios::app) << "longer";
  const FileEvents events = waitUntil(*source, [&](const FileEvents& e) {
    return contains(e, unwatched / "new.txt") && contains(e, unwatched / "old.txt");
  });
  EXPECT_TRUE(contains(events, unwatched / "new.txt"));
  EXPECT_TRUE(contains(events, unwatched / "old.txt"));
  EXPECT_FALSE(events.overflowed);
  const auto lines = failures.lines();
  ASSERT_EQ(std::ranges::count_if(lines, [](const std::string& line) {
              return line.starts_with("file watches: ");
            }),
            1);
  const std::string line = *std::ranges::find_if(
      lines, [](const std::string& l) { return l.starts_with("file watches: "); });
  EXPECT_NE(line.find("3 folders are looked at by listing"), std::string::npos) << line;
  EXPECT_NE(line.find("fs.inotify.max_user_watches"), std::string::npos) << line;
}

// Once the system gives watches again (another program freed its), the listed folders are
// watched again, and what changed in them meanwhile is reported.
TEST(InotifyFileEventSourceTest, listedFoldersAreWatchedAgainOnceTheSystemGivesWatches) {
  const ScratchFolder root;
  root.folder("a/b");
  const auto budget = std::make_shared<WatchBudget>(1);
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy(),
                               {.budget = budget, .lookEvery = std::chrono::seconds(1)});
  ASSERT_EQ(source->listedFolders().size(), 2u);
  root.write("a/b/meanwhile.txt", "m");
  budget->setLimit(std::nullopt);
  const FileEvents events = waitUntil(
      *source, [&](const FileEvents& e) { return contains(e, root / "a/b/meanwhile.txt"); });
  EXPECT_TRUE(contains(events, root / "a/b/meanwhile.txt"));
  EXPECT_TRUE(source->listedFolders().empty());
  EXPECT_EQ(source->watchedFolders(),
            (Strings{root.path().string(), (root / "a").string(), (root / "a/b").string()}));
}

// Waits on a source on a thread of its own until the test ends, keeping what it reports.
class Waiting {
 public:
  explicit Waiting(FileEventSource& source)
      : thread_([this, &source](std::stop_token stop) {
          while (!stop.stop_requested()) {
            FileEvents events = source.wait(std::chrono::milliseconds(50));
            std::lock_guard lock(mutex_);
            gathered_.paths.insert(gathered_.paths.end(), events.paths.begin(), events.paths.end());
          }
        }) {}
  bool reported(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return contains(gathered_, path);
  }

 private:
  std::mutex mutex_;
  FileEvents gathered_;  // guarded by mutex_
  std::jthread thread_;
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + DeliveryRecorder::kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The failure log's lines about watches running out that name the source.
Strings watchLinesNaming(const testenv::FailureLines& failures, const std::string& source) {
  Strings found;
  for (const std::string& line : failures.lines()) {
    if (line.starts_with("file watches: ") && line.find("watching " + source + ":") != std::string::npos)
      found.push_back(line);
  }
  return found;
}

// The calendar folders took the last watches there were; the file index's watcher, which comes
// later, takes them over, the calendar folders are listed instead and still tell their changes,
// and once watches are free again the calendar folders are watched again.
TEST(InotifyFileEventSourceTest, theFileIndexKeepsWatchesBeforeCalendarFolders) {
  const testenv::FailureLines failures;
  const ScratchFolder home;
  const ScratchFolder calendars;
  home.folder("Documents");
  home.folder("Music");
  calendars.folder("work");
  calendars.folder("family");
  const auto budget = std::make_shared<WatchBudget>(3);
  const auto calendarSource =
      openOver(calendars.path(), IndexPolicy::defaultPolicy(),
               {.watcherName = "the calendar folders",
                .precedence = WatchPrecedence::yields,
                .budget = budget,
                .lookEvery = std::chrono::seconds(1)});
  ASSERT_EQ(calendarSource->watchedFolders().size(), 3u);
  Waiting calendarChanges(*calendarSource);
  const auto homeSource = openOver(home.path(), IndexPolicy::defaultPolicy(),
                                   {.budget = budget, .lookEvery = std::chrono::seconds(1)});
  Waiting homeChanges(*homeSource);
  ASSERT_TRUE(eventually([&] { return homeSource->watchesHeld() == 3; }))
      << "the file index did not get the calendar folders' watches";
  // Each source that went without watches is told with its own folders.
  ASSERT_TRUE(eventually([&] { return !watchLinesNaming(failures, "the calendar folders").empty(); }));
  const Strings calendarLines = watchLinesNaming(failures, "the calendar folders");
  EXPECT_EQ(calendarLines.size(), 1u);
  EXPECT_NE(calendarLines.front().find("3 folders are looked at"), std::string::npos)
      << calendarLines.front();
  EXPECT_EQ(watchLinesNaming(failures, "the file index").size(), 1u);
  home.write("Documents/new.txt", "n");
  calendars.write("family/new-event.ics", "e");
  EXPECT_TRUE(eventually([&] { return homeChanges.reported(home / "Documents/new.txt"); }));
  EXPECT_TRUE(eventually([&] { return calendarChanges.reported(calendars / "family/new-event.ics"); }));
  budget->setLimit(std::nullopt);
  EXPECT_TRUE(eventually([&] { return calendarSource->watchesHeld() == 3; }))
      << "the calendar folders were not watched again";
}

bool holds(const Strings& folders, const fs::path& folder) {
  return std::ranges::find(folders, folder.string()) != folders.end();
}

// A share mounted at `<root>/share` (a FUSE folder showing a folder of its own) whose folders
// `waiting` stop listing while a flag file exists; it answers again when the test ends.
struct StalledShare {
  // With `asAWhole`, looking a folder up waits too, as on a server gone away as a whole.
  StalledShare(const fs::path& root, const std::vector<std::string>& folders,
               const std::vector<std::string>& waiting, bool asAWhole = false)
      : mount(root / "share") {
    for (const std::string& folder : folders) fs::create_directories(elsewhere / "shown" / folder);
    flag = elsewhere.write("stalled", "stalled");
    storage = platformtest::HungStorage::mirror(mount, elsewhere / "shown", flag, waiting, whyNot,
                                                asAWhole);
  }
  ~StalledShare() { answer(); }
  void answer() const {
    std::error_code ignored;
    fs::remove(flag, ignored);
  }

  ScratchFolder elsewhere;
  fs::path mount;
  fs::path flag;
  std::string whyNot;
  std::unique_ptr<platformtest::HungStorage> storage;
};

// Far longer than the storage judge's patience; a source that waits on the share never opens.
constexpr auto kOpenPatience = std::chrono::seconds(60);

// Opens the source on a thread of its own; nothing when it did not open within kOpenPatience (it
// then opens once the share answers).
std::unique_ptr<InotifyFileEventSource> openOrGiveUp(const StalledShare& share,
                                                     const std::function<std::unique_ptr<InotifyFileEventSource>()>& open) {
  auto opening = std::async(std::launch::async, open);
  if (opening.wait_for(kOpenPatience) == std::future_status::ready) return opening.get();
  share.answer();
  opening.wait();
  return nullptr;
}

// The watches run out at a folder on a share that stopped answering: the source opens without
// waiting on it, keeps it to look at later, and a local change is still reported.
TEST(InotifyFileEventSourceTest, watchesRunningOutOnAShareThatDoesNotAnswerKeepNothingWaiting) {
  const ScratchFolder root;
  root.folder("local");
  const StalledShare share(root.path(), {"deep/inner"}, {"deep"});
  if (!share.storage) GTEST_SKIP() << share.whyNot;
  const auto source = openOrGiveUp(share, [&] {
    return openOver(root.path(), IndexPolicy::defaultPolicy(), cappedAt(2));
  });
  ASSERT_NE(source, nullptr) << "opening the source waited on the share";
  EXPECT_TRUE(holds(source->listedFolders(), share.mount / "deep"));
  root.write("local/new.txt", "new");
  const FileEvents events =
      waitUntil(*source, [&](const FileEvents& e) { return contains(e, root / "local/new.txt"); });
  EXPECT_TRUE(contains(events, root / "local/new.txt"));
}

// With watches to spare, a folder whose watch is not added because its share does not answer is
// no shortage of watches: nothing is said of the watch limit.
TEST(InotifyFileEventSourceTest, aShareThatDoesNotAnswerIsNoShortageOfWatches) {
  const testenv::FailureLines failures;
  const ScratchFolder root;
  root.folder("local");
  const StalledShare share(root.path(), {"deep/inner"}, {"."}, /*asAWhole=*/true);
  if (!share.storage) GTEST_SKIP() << share.whyNot;
  const auto source = openOrGiveUp(share, [&] {
    return openOver(root.path(), IndexPolicy::defaultPolicy(), {.lookEvery = std::chrono::seconds(1)});
  });
  ASSERT_NE(source, nullptr) << "opening the source waited on the share";
  EXPECT_FALSE(holds(source->watchedFolders(), share.mount / "deep"));
  source->wait(std::chrono::milliseconds(1500));  // past a look at the folders without a watch
  for (const std::string& line : failures.lines()) EXPECT_FALSE(line.starts_with("file watches: ")) << line;
}

// A folder whose watch was passed over because its share did not answer is watched once the
// share answers again.
TEST(InotifyFileEventSourceTest, aFolderPassedOverOnAShareThatDoesNotAnswerIsWatchedLater) {
  const ScratchFolder root;
  const StalledShare share(root.path(), {"stalls/inner", "passed-over"}, {"stalls"});
  if (!share.storage) GTEST_SKIP() << share.whyNot;
  const fs::path passedOver = share.mount / "passed-over";
  // Listing the first root finds the share not answering; the second root's watch is passed over.
  const auto source = openOrGiveUp(share, [&] {
    return InotifyFileEventSource::open({(share.mount / "stalls").string(), passedOver.string()},
                                        [](const std::string&) { return true; },
                                        {.lookEvery = std::chrono::seconds(1)});
  });
  ASSERT_NE(source, nullptr) << "opening the source waited on the share";
  EXPECT_TRUE(holds(source->listedFolders(), passedOver));
  share.answer();
  EXPECT_TRUE(eventually([&] {
    source->wait(std::chrono::milliseconds(50));
    return holds(source->watchedFolders(), passedOver);
  })) << "the folder passed over was never watched";
}

TEST(InotifyFileEventSourceTest, folderMovedInIsWatchedAndWhatItHoldsIsReported) {
  const ScratchFolder root;
  const ScratchFolder elsewhere;
  elsewhere.write("incoming/sub/f.txt", "f");
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy());
  fs::rename(elsewhere / "incoming", root / "incoming");
  const FileEvents events = waitUntil(
      *source, [&](const FileEvents& e) { return contains(e, root / "incoming/sub/f.txt"); });
  EXPECT_TRUE(contains(events, root / "incoming"));
  EXPECT_TRUE(contains(events, root / "incoming/sub"));
  EXPECT_EQ(source->watchedFolders(), (Strings{root.path().string(), (root / "incoming").string(),
                                               (root / "incoming/sub").string()}));
}

TEST(InotifyFileEventSourceTest, folderMovedOutOfTheTreeLosesItsWatches) {
  const ScratchFolder root;
  const ScratchFolder elsewhere;
  root.folder("keep");
  root.folder("leaving/deep");
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy());
  fs::rename(root / "leaving", elsewhere / "arrived");
  const FileEvents events =
      waitUntil(*source, [&](const FileEvents& e) { return contains(e, root / "leaving"); });
  EXPECT_TRUE(contains(events, root / "leaving"));
  EXPECT_EQ(source->watchedFolders(), (Strings{root.path().string(), (root / "keep").string()}));
}

TEST(InotifyFileEventSourceTest, folderRenamedToAHiddenNameLosesItsWatches) {
  const ScratchFolder root;
  root.folder("visible/inner");
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy());
  fs::rename(root / "visible", root / ".hidden");
  const FileEvents events =
      waitUntil(*source, [&](const FileEvents& e) { return contains(e, root / ".hidden"); });
  EXPECT_TRUE(contains(events, root / "visible"));
  EXPECT_EQ(source->watchedFolders(), (Strings{root.path().string()}));
}

TEST(InotifyFileEventSourceTest, stopEndsAWaitWithoutTimeout) {
  const ScratchFolder root;
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy());
  source->stop();
  EXPECT_TRUE(source->wait(std::nullopt).empty());
  EXPECT_TRUE(source->wait(std::nullopt).empty());
}

}  // namespace
}  // namespace mivora
