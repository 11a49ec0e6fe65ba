#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/store/FileSystemWatcher.h"
#include "platform/fake/FakeFileEventSource.h"
#include "store/ScratchFolder.h"
#include "store/WatcherTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::DeliveryRecorder;
using storetest::LiveWatcher;
using storetest::ScratchFolder;
using Batches = std::vector<std::vector<std::string>>;

// Long enough that a change waiting for it would never arrive within the test's patience.
constexpr double kHourLatencySeconds = 3600;
constexpr double kShortLatencySeconds = 0.1;

// Steady time that moves only when the test says so.
class ManualSteadyTime {
 public:
  std::chrono::steady_clock::time_point now() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks_));
  }
  void advance(std::chrono::steady_clock::duration by) { ticks_ += by.count(); }

 private:
  std::atomic<std::chrono::steady_clock::rep> ticks_ = 0;
};

struct FakeWatcher {
  explicit FakeWatcher(double latencySeconds) {
    auto owned = std::make_unique<FakeFileEventSource>();
    source = owned.get();
    watcher = std::make_unique<FileSystemWatcher>(
        std::move(owned), latencySeconds,
        [this](const std::vector<std::string>& paths) { recorder.onChange(paths); },
        [this] { recorder.onOverflow(); }, [this] { return time.now(); });
  }
  // Lets the latency pass: the watcher sees the new time once it wakes to an empty push.
  void passTime(std::chrono::steady_clock::duration by) {
    source->waitUntilTaken();
    time.advance(by);
    source->push(FileEvents{});
  }
  ManualSteadyTime time;
  DeliveryRecorder recorder;
  FakeFileEventSource* source = nullptr;  // owned by the watcher
  std::unique_ptr<FileSystemWatcher> watcher;
};

TEST(FileSystemWatcherTest, firstChangeAfterAQuietPeriodIsDeliveredAtOnce) {
  FakeWatcher fake(kHourLatencySeconds);
  fake.source->push({"/r/a", "/r/a"});
  ASSERT_TRUE(fake.recorder.waitForBatches(1));
  EXPECT_EQ(fake.recorder.batches(), (Batches{{"/r/a", "/r/a"}}));
}

TEST(FileSystemWatcherTest, changesFollowingADeliveryAreGatheredIntoOneBatch) {
  FakeWatcher fake(/*latencySeconds=*/1);
  fake.source->push({"/r/a"});
  ASSERT_TRUE(fake.recorder.waitForBatches(1));
  fake.source->push({"/r/b"});
  fake.source->push({"/r/c"});
  fake.passTime(std::chrono::milliseconds(999));
  fake.source->waitUntilTaken();
  EXPECT_EQ(fake.recorder.batches().size(), 1u);  // the latency has not passed yet
  fake.passTime(std::chrono::milliseconds(1));
  ASSERT_TRUE(fake.recorder.waitForBatches(2));
  EXPECT_EQ(fake.recorder.batches(), (Batches{{"/r/a"}, {"/r/b", "/r/c"}}));
}

TEST(FileSystemWatcherTest, lostEventsCallOnOverflowInsteadOfOnChange) {
  FakeWatcher fake(kHourLatencySeconds);
  fake.source->pushOverflow();
  ASSERT_TRUE(fake.recorder.waitForOverflows(1));
  EXPECT_TRUE(fake.recorder.batches().empty());
}

TEST(FileSystemWatcherTest, teardownStopsAWaitingWatcher) {
  FakeWatcher fake(kHourLatencySeconds);
  fake.source->push({"/r/a"});
  ASSERT_TRUE(fake.recorder.waitForBatches(1));
  fake.source->push({"/r/b"});  // now gathering for an hour
  fake.watcher.reset();         // returns only once the thread has ended
  EXPECT_EQ(fake.recorder.batches(), (Batches{{"/r/a"}}));
}

TEST(FileSystemWatcherTest, watcherWithoutASourceIsSilentAndTornDownWithoutEffect) {
  DeliveryRecorder recorder;
  {
    const FileSystemWatcher watcher(
        std::unique_ptr<FileEventSource>(), kShortLatencySeconds,
        [&](const std::vector<std::string>& paths) { recorder.onChange(paths); });
    EXPECT_FALSE(watcher.isWatching());
  }
  EXPECT_TRUE(recorder.batches().empty());
}

struct EntersCase {
  const char* name;
  std::string folder;
  bool enters;
};

const EntersCase kEntersCases[] = {
    {"ordinaryFolder", "/home/u/Projects", true},
    {"hiddenFolder", "/home/u/.config", false},
    {"defaultExcludedName", "/home/u/app/node_modules", false},
    {"defaultExcludedNameIsCaseSensitive", "/home/u/app/Build", true},
    {"policyExcludedFolder", "/home/u/private", false},
    {"belowPolicyExcludedFolder", "/home/u/private/notes", false},
    {"systemMediaLibrary", "/home/u/Photos.photoslibrary", false},
    {"mailFolderTheMailSourceReads", "/home/u/Maildir", false},
};

class FileSystemWatcherEntersTest : public ::testing::TestWithParam<EntersCase> {};

TEST_P(FileSystemWatcherEntersTest, watchesOnlyFoldersTheCrawlEnters) {
  const IndexPolicy policy({"/home/u/private"}, {}, {});
  EXPECT_EQ(FileSystemWatcher::entersFolder(GetParam().folder, policy), GetParam().enters);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSystemWatcherEntersTest, ::testing::ValuesIn(kEntersCases),
                         rowName);


TEST(FileSystemWatcherLiveTest, fileWrittenIntoANewFolderAtOnceIsReported) {
  const ScratchFolder root;
  LiveWatcher live(root.path());
  ASSERT_TRUE(live.watcher.isWatching());
  // mkdir T/new && echo x > T/new/a.txt: the file may exist before the folder's watch does.
  fs::create_directory(root / "new");
  root.write("new/a.txt", "x\n");
  EXPECT_TRUE(live.recorder.waitForPaths({(root / "new").string(), (root / "new/a.txt").string()}));
}

TEST(FileSystemWatcherLiveTest, movedFolderIsReportedAndWatchedUnderItsNewPath) {
  const ScratchFolder root;
  root.write("old/sub/f.txt", "f");
  LiveWatcher live(root.path());
  fs::rename(root / "old", root / "moved");
  ASSERT_TRUE(
      live.recorder.waitForPaths({(root / "moved").string(), (root / "moved/sub/f.txt").string()}));
  root.write("moved/sub/g.txt", "g");
  EXPECT_TRUE(live.recorder.waitForPaths({(root / "moved/sub/g.txt").string()}));
}

TEST(FileSystemWatcherLiveTest, changesMadeBeforeCreationAreNotReported) {
  const ScratchFolder root;
  root.write("before.txt", "x");
  LiveWatcher live(root.path());
  root.write("after.txt", "y");
  ASSERT_TRUE(live.recorder.waitForPaths({(root / "after.txt").string()}));
  for (const auto& batch : live.recorder.batches()) {
    EXPECT_EQ(std::ranges::find(batch, (root / "before.txt").string()), batch.end());
  }
}

}  // namespace
}  // namespace mivora
