#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/FileIndexer.h"
#include "platform/Eventually.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "store/HeldDatabase.h"
#include "store/IndexerTestSupport.h"

// The file index beside another process that takes its database at the moment a crawl has
// written its batches and sweeps (a database tool in a transaction, a backup, a second
// Orvanta): the crawl removes nothing, says its writes failed, and a later crawl removes what
// is gone.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using indexertest::TemporaryHome;
using platformtest::eventually;
using storetest::HeldDatabase;

// The Linux walk; at the end of an armed walk, once `stamped` rows carry the newest generation
// (the crawl's batches are in the index), another process takes the database and holds it until
// `release`: the crawl's sweep, and only it, meets the hold.
class HoldAtWalkEnd final : public FileEnumerator {
 public:
  HoldAtWalkEnd(std::shared_ptr<FileEnumerator> inner, fs::path database)
      : inner_(std::move(inner)), database_(std::move(database)) {}

  void holdAtEndOfNextWalk(std::int64_t stamped) {
    stamped_ = stamped;
    armed_ = true;
  }
  // Whether the armed walk found its batches in the index and took the database.
  bool held() const {
    const std::lock_guard lock(mutex_);
    return holder_ && holder_->held();
  }
  void release() {
    const std::lock_guard lock(mutex_);
    holder_.reset();
  }

  std::unique_ptr<Walk> walk(const std::string& root) override {
    auto inner = inner_->walk(root);
    if (!inner || !armed_.exchange(false)) return inner;
    return std::make_unique<HoldingWalk>(std::move(inner), *this);
  }
  std::optional<FileValues> values(std::string_view path) override {
    return inner_->values(path);
  }

 private:
  class HoldingWalk final : public Walk {
   public:
    HoldingWalk(std::unique_ptr<Walk> inner, HoldAtWalkEnd& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    const FileEnumerator::Entry* next() override {
      const FileEnumerator::Entry* entry = inner_->next();
      if (entry == nullptr) owner_.holdOnceStamped();
      return entry;
    }
    void skipDescendants() override { inner_->skipDescendants(); }
    bool incomplete() const override { return inner_->incomplete(); }

   private:
    std::unique_ptr<Walk> inner_;
    HoldAtWalkEnd& owner_;
  };

  void holdOnceStamped() {
    SQLiteDatabase reader(database_.string(), SQLiteDatabase::Access::readOnly);
    const bool stamped = eventually([&] {
      return reader.scalarInt(
                 "SELECT COUNT(*) FROM files WHERE generation = (SELECT MAX(generation) FROM "
                 "files)") == stamped_.load();
    });
    if (!stamped) return;
    const std::lock_guard lock(mutex_);
    holder_ = std::make_unique<HeldDatabase>(database_);
  }

  const std::shared_ptr<FileEnumerator> inner_;
  const fs::path database_;
  std::atomic<bool> armed_ = false;
  std::atomic<std::int64_t> stamped_ = 0;
  mutable std::mutex mutex_;
  std::unique_ptr<HeldDatabase> holder_;  // guarded by mutex_
};

TEST(FileIndexerHeldIndex, aCrawlWhoseSweepMeetsAHoldFailsAndALaterCrawlRemovesWhatIsGone) {
  constexpr int kKept = static_cast<int>(FileIndexer::kBatchSize) - 1;
  constexpr int kGone = 100;
  TemporaryHome home;
  for (int i = 0; i < kKept; ++i)
    indexertest::writeFile(home.home / "kept" / ("note-" + std::to_string(i) + ".txt"), "kept");
  for (int i = 0; i < kGone; ++i)
    indexertest::writeFile(home.home / "gone" / ("old-" + std::to_string(i) + ".txt"), "old");
  const auto holding =
      std::make_shared<HoldAtWalkEnd>(home.services.files, home.folder / "mivora-index.sqlite");
  home.services.files = holding;
  ASSERT_FALSE(home.crawl().writeFailed);
  ASSERT_EQ(home.store->count(), kKept + 1 + kGone + 1) << "the files and their two folders";
  fs::remove_all(home.home / "gone");

  // The kept folder and its files, exactly one batch of stamps, are in before the sweep.
  holding->holdAtEndOfNextWalk(kKept + 1);
  const FileIndexer::Result held = home.crawl();
  ASSERT_TRUE(holding->held()) << "the walk ended before its batch was in the index";
  EXPECT_TRUE(held.writeFailed) << "a sweep that failed leaves the crawl undone";
  EXPECT_EQ(held.removed, 0);
  EXPECT_EQ(home.store->count(), kKept + 1 + kGone + 1);

  holding->release();
  const FileIndexer::Result later = home.crawl();
  EXPECT_FALSE(later.writeFailed);
  EXPECT_EQ(later.removed, kGone + 1);
  EXPECT_EQ(home.store->count(), kKept + 1);
}


// A change of the watcher's whose write the hold refuses is said unwritten, as are the changes
// added after it (untried: each would wait for the same database), and nothing of the index
// changes; added again once the database is free, it is written.
TEST(FileIndexerHeldIndex, aChangeTheHoldRefusesIsUnwrittenAndWrittenWhenAddedAgain) {
  struct Row {
    const char* name;
    const char* path;                       // below the home folder
    void (*change)(const fs::path& path);  // what the watcher saw
    bool indexedAfter;
  };
  const Row rows[] = {
      {"a new file", "new.txt",
       [](const fs::path& path) { indexertest::writeFile(path, "new"); }, true},
      {"a deleted file", "old.txt", [](const fs::path& path) { fs::remove(path); }, false},
      {"a new folder", "folder",
       [](const fs::path& path) { indexertest::writeFile(path / "inside.txt", "new"); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryHome home;
    indexertest::writeFile(home.home / "old.txt", "old");
    ASSERT_FALSE(home.crawl().writeFailed);
    row.change(home.home / row.path);
    indexertest::writeFile(home.home / "later.txt", "later");
    const FileIndexer indexer = home.indexer();
    const std::string path = home.path(row.path);
    {
      HeldDatabase holder(home.folder / "mivora-index.sqlite");
      ASSERT_TRUE(holder.held());
      FileIndexer::ChangeBatch batch(indexer);
      batch.add(path, std::nullopt);
      batch.add(home.path("later.txt"), std::nullopt);
      batch.finish();
      EXPECT_EQ(batch.unwritten(), (std::vector<std::string>{path, home.path("later.txt")}));
    }
    EXPECT_EQ(home.store->record(path).has_value(), !row.indexedAfter) << "nothing changed";

    FileIndexer::ChangeBatch again(indexer);
    again.add(path, std::nullopt);
    again.finish();
    EXPECT_TRUE(again.unwritten().empty());
    EXPECT_EQ(home.store->record(path).has_value(), row.indexedAfter);
  }
}

}  // namespace
}  // namespace mivora
