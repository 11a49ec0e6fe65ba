#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/files/ChangedPaths.h"
#include "files/ProviderTestSupport.h"
#include "platform/DocumentText.h"

namespace mivora {
namespace {

using providertest::ProviderRig;
namespace fs = std::filesystem;

// Paths below the home folder that do not exist; a refresh only removes them.
std::vector<std::string> missingPaths(const ProviderRig& rig, std::size_t count) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i)
    paths.push_back(rig.place.path("Documents/gone-" + std::to_string(i) + ".txt"));
  return paths;
}

class FileCandidateProviderChanges : public ::testing::Test {
 protected:
  // A provider whose first crawl is done and whose watcher runs.
  std::unique_ptr<FileCandidateProvider> prepared(std::optional<IndexPolicy> policy = std::nullopt) {
    auto provider = rig.provider(std::move(policy));
    provider->prepareIndex();
    EXPECT_EQ(rig.watcher.made(), 1);
    return provider;
  }

  ProviderRig rig;
};

TEST_F(FileCandidateProviderChanges, theWatcherCoversTheRootsOnceTheFirstCrawlIsDone) {
  const auto provider = rig.provider();
  EXPECT_EQ(rig.watcher.made(), 0);
  provider->prepareIndex();
  EXPECT_EQ(rig.watcher.roots(), std::vector<std::string>{rig.place.home.string()});
  provider->rebuild();
  EXPECT_EQ(rig.watcher.made(), 1) << "the first watcher stays";
}

TEST_F(FileCandidateProviderChanges, deliveriesBeforeTheApplyJoinOneBatchAppliedASecondLater) {
  const auto provider = prepared();
  const std::string first = rig.place.write("Documents/first.txt");
  const std::string second = rig.place.write("Desktop/second.txt");
  rig.watcher.deliver({first});
  rig.watcher.deliver({second, first});
  rig.watcher.deliver({second});

  EXPECT_EQ(rig.tasks.delays(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
  rig.tasks.runAll();

  const auto store = provider->indexStore();
  EXPECT_TRUE(store->record(first));
  EXPECT_TRUE(store->record(second));
  EXPECT_EQ(provider->indexedEntryCount(), store->count());
  rig.watcher.deliver({first});
  EXPECT_EQ(rig.tasks.held(), 1u) << "a delivery after the apply began opens a new batch";
}

TEST_F(FileCandidateProviderChanges, aChangedFileIsIndexedAgainAndADeletedOneRemoved) {
  const auto provider = prepared();
  const std::string file = rig.place.write("Documents/plan.md", "first draft");
  rig.watcher.deliver({file});
  rig.tasks.runAll();
  ASSERT_TRUE(provider->indexStore()->record(file));

  fs::remove(file);
  rig.watcher.deliver({file});
  rig.tasks.runAll();
  EXPECT_FALSE(provider->indexStore()->record(file));
  EXPECT_EQ(provider->indexedEntryCount(), provider->indexStore()->count());
}

TEST_F(FileCandidateProviderChanges, aBatchOf2001PathsOrLostEventsBringAFullCrawlInstead) {
  struct Row {
    const char* name;
    std::size_t paths;
    bool eventsLost;
    int crawlsAfter;
  };
  const std::vector<Row> rows = {
      {"2000 paths are applied one by one", 2000, false, 1},
      {"2001 paths bring a crawl", 2001, false, 2},
      {"lost events bring a crawl", 0, true, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderRig local;
    const auto provider = local.provider();
    provider->prepareIndex();
    if (row.paths > 0) local.watcher.deliver(missingPaths(local, row.paths));
    if (row.eventsLost) local.watcher.loseChanges();
    local.tasks.runAll();
    // The clock stood still, so only a cleared last crawl date lets a preparation crawl.
    EXPECT_EQ(local.crawler.crawls(), row.crawlsAfter);
  }
}

TEST_F(FileCandidateProviderChanges, changesLeftToARunningCrawlBringAnotherCrawlAfterIt) {
  const auto provider = prepared();
  rig.crawler.hold(2);
  std::jthread rebuilding([&] { provider->rebuild(); });
  ASSERT_TRUE(rig.crawler.waitForCrawl(2));

  rig.watcher.deliver(missingPaths(rig, FileCandidateProvider::kFullCrawlThreshold));
  rig.tasks.runAll();  // returns at once: the crawl is running
  EXPECT_EQ(rig.crawler.crawls(), 2);
  rig.crawler.release(2);
  rebuilding.join();

  EXPECT_EQ(rig.crawler.crawls(), 3);
}

TEST_F(FileCandidateProviderChanges, aBatchDroppedWhilePausedMakesTheNextPreparationCrawl) {
  const auto provider = prepared();
  const std::string file = rig.place.write("Documents/while-paused.txt");
  rig.settings->setIndexingPaused(true);
  rig.watcher.deliver({file});
  EXPECT_EQ(rig.tasks.held(), 1u) << "changes are still queued";
  rig.tasks.runAll();
  EXPECT_FALSE(provider->indexStore()->record(file));

  rig.settings->setIndexingPaused(false);
  provider->prepareIndex();  // well within the throttle

  EXPECT_EQ(rig.crawler.crawls(), 2);
  EXPECT_TRUE(provider->indexStore()->record(file));
}

TEST_F(FileCandidateProviderChanges, pathsTheCrawlWouldSkipAreDroppedUnlessBelowALaterRoot) {
  const fs::path extra = rig.place.home / ".notes";
  fs::create_directories(extra);
  const IndexPolicy policy({}, {Url::fromFilePath(extra.string())},
                           IndexPolicy::defaultSensitivePatterns());
  const auto provider = prepared(policy);
  struct Row {
    const char* name;
    std::string path;
    bool indexed;
  };
  const std::vector<Row> rows = {
      {"inside a hidden folder of the home folder", rig.place.write(".secret/a.txt"), false},
      {"inside a default excluded folder", rig.place.write("code/node_modules/x.js"), false},
      {"below an extra folder that is itself hidden", rig.place.write(".notes/idea.md"), true},
      {"an ordinary file", rig.place.write("Documents/ok.txt"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rig.watcher.deliver({row.path});
    const std::size_t held = rig.tasks.held();
    rig.tasks.runAll();
    EXPECT_EQ(held, row.indexed ? 1u : 0u);
    EXPECT_EQ(provider->indexStore()->record(row.path).has_value(), row.indexed);
  }
}

TEST_F(FileCandidateProviderChanges, aChangeBelowTheMessagingMediaFolderCarriesItsOwner) {
  const fs::path media =
      rig.place.home / "Library/Group Containers/ABCDE12345.group.net.whatsapp.shared/Message/Media";
  fs::create_directories(media);
  const std::string before = rig.place.write(fs::relative(media / "old.txt", rig.place.home));
  const auto provider = prepared();
  EXPECT_EQ(rig.watcher.roots(),
            (std::vector<std::string>{rig.place.home.string(), media.string()}));
  EXPECT_EQ(provider->indexStore()->record(before)->originApp, "whatsapp");

  const std::string added = rig.place.write(fs::relative(media / "new.txt", rig.place.home));
  rig.watcher.deliver({added});
  rig.tasks.runAll();

  const std::optional<FileRecord> record = provider->indexStore()->record(added);
  ASSERT_TRUE(record) << "indexed below its own root, though the home folder's Library is not";
  EXPECT_EQ(record->originApp, "whatsapp");
}

TEST_F(FileCandidateProviderChanges, itsFeedTellsOfEachCrawlAndEachAppliedBatch) {
  // The crawl's notice comes from the crawling thread just after the waiting preparation is
  // released, so the test waits for it.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<IndexChangeFeed::Change> heard;  // guarded by mutex
  const auto provider = rig.provider();
  auto subscription = IndexChangeFeed::subscribe(
      provider->changes(), [&](const IndexChangeFeed::Change& change) {
        std::lock_guard lock(mutex);
        heard.push_back(change);
        arrived.notify_all();
      });
  provider->prepareIndex();
  {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !heard.empty(); });
  }
  // From here on the notices come from the test's own thread, inside `runAll`.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].wholeIndex);

  const std::string folder = rig.place.path("Documents/Trip");
  rig.place.write("Documents/Trip/plan.txt");
  rig.watcher.deliver({folder + "/plan.txt", folder, rig.place.write(".cache/thumb.png")});
  rig.tasks.runAll();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_FALSE(heard[1].wholeIndex);
  EXPECT_EQ(heard[1].paths, std::vector<std::string>{folder}) << "the folder covers its file";

  subscription.reset();
  rig.watcher.deliver({rig.place.write("Documents/later.txt")});
  rig.tasks.runAll();
  EXPECT_EQ(heard.size(), 2u) << "a released subscription hears nothing more";
}

// PDF documents that are left unread (no reader can start) until `reading` is set, then read as
// holding "harbour ledger".
class SwitchedDocuments final : public DocumentText {
 public:
  std::atomic<bool> reading = false;

  std::unique_ptr<Pdf> openPdf(const std::filesystem::path&) override {
    return std::make_unique<SwitchedPdf>(reading);
  }
  RichText richText(const std::filesystem::path&) override { return {.unread = !reading}; }

 private:
  class SwitchedPdf final : public Pdf {
   public:
    explicit SwitchedPdf(bool read) : read_(read) {}
    int pageCount() const override { return read_ ? 1 : 0; }
    std::optional<std::string> pageText(int) const override { return "Harbour ledger"; }
    bool unread() const override { return !read_; }

   private:
    const bool read_;
  };
};

// Documents a crawl left unread, no reader being able to start, are read again in the running
// program just past the reader's back-off, without a restart; while they stay unread, the try
// comes again as long after.
TEST_F(FileCandidateProviderChanges, documentsLeftUnreadAreReadAgainJustPastTheReadersBackOff) {
  const std::string report = rig.place.write("Documents/report.pdf", "%PDF-1.4");
  const auto documents = std::make_shared<SwitchedDocuments>();
  FileCandidateProvider::Environment environment = rig.environment();
  environment.indexing.documents = documents;
  FileCandidateProvider provider(std::nullopt, rig.place.database, std::nullopt, environment);
  provider.prepareIndex();
  EXPECT_EQ(provider.extractedText(report).value_or(""), "");
  const std::vector<std::chrono::milliseconds> retry{FileCandidateProvider::kUnreadRetryDelay};
  ASSERT_EQ(rig.tasks.delays(), retry);
  EXPECT_LE(FileCandidateProvider::kUnreadRetryDelay, std::chrono::minutes(6));

  rig.tasks.runAll();  // still no reader
  EXPECT_EQ(provider.extractedText(report).value_or(""), "");
  ASSERT_EQ(rig.tasks.held(), 1u);

  documents->reading = true;  // a reader can start again
  rig.tasks.runAll();
  EXPECT_NE(provider.extractedText(report).value_or("").find("harbour ledger"),
            std::string::npos);
  EXPECT_EQ(rig.tasks.held(), 0u) << "nothing is left to read";
  EXPECT_EQ(rig.crawler.crawls(), 1) << "the documents alone are read, not the whole home";
}

TEST(ChangedPaths, aChangedFolderCoversEverythingBelowIt) {
  struct Row {
    const char* name;
    std::set<std::string> pending;
    std::vector<std::string> refreshed;
  };
  const std::vector<Row> rows = {
      {"a folder absorbs its files but not a sibling sharing its name's start",
       {"/home/a/Project", "/home/a/Project/x.txt", "/home/a/Project2/y.txt"},
       {"/home/a/Project", "/home/a/Project2/y.txt"}},
      {"deeper paths are covered by any kept ancestor",
       {"/home/a/b", "/home/a/b c", "/home/a/b/c/d.txt"},
       {"/home/a/b", "/home/a/b c"}},
      {"unrelated paths stay in text order", {"/z", "/a/x", "/m"}, {"/a/x", "/m", "/z"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChangedPaths::outermost(row.pending), row.refreshed);
  }
}

}  // namespace
}  // namespace mivora
