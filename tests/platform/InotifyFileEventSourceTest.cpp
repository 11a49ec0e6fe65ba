#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/store/FileSystemWatcher.h"
#include "platform/linux/InotifyFileEventSource.h"
#include "store/ScratchFolder.h"
#include "store/WatcherTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using storetest::DeliveryRecorder;
using storetest::ScratchFolder;
using Strings = std::vector<std::string>;

std::unique_ptr<InotifyFileEventSource> openOver(const fs::path& root, const IndexPolicy& policy,
                                                 std::optional<std::size_t> maxWatches = {}) {
  return InotifyFileEventSource::open(
      {root.string()},
      [policy](const std::string& folder) {
        return FileSystemWatcher::entersFolder(folder, policy);
      },
      maxWatches);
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

TEST(InotifyFileEventSourceTest, reachingTheWatchLimitReportsAnOverflow) {
  const ScratchFolder root;
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy(), /*maxWatches=*/1);
  fs::create_directory(root / "one-too-many");
  const FileEvents events = waitUntil(*source, [](const FileEvents& e) { return e.overflowed; });
  EXPECT_TRUE(events.overflowed);
  EXPECT_TRUE(contains(events, root / "one-too-many"));
}

TEST(InotifyFileEventSourceTest, treeTooLargeForTheLimitReportsAnOverflowAtTheFirstWait) {
  const ScratchFolder root;
  root.folder("a");
  root.folder("b");
  const auto source = openOver(root.path(), IndexPolicy::defaultPolicy(), /*maxWatches=*/2);
  EXPECT_TRUE(source->wait(std::chrono::milliseconds(0)).overflowed);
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
