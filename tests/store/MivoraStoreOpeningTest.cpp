#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "core/store/MivoraStore.h"
#include "model/LinkedFolder.h"
#include "platform/fake/FakeBackupExclusion.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using storetest::entry;
using storetest::freshFolder;
using storetest::RecordedPauses;
namespace fs = std::filesystem;

const std::string kCurrentVersion = std::to_string(MivoraStore::kSchemaVersion);

fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// Reads the database file through a connection of its own.
std::string metaValue(const fs::path& file, const std::string& key) {
  SQLiteDatabase database(file.string());
  std::string value = "<none>";
  database.query("SELECT value FROM meta WHERE key = ?", {key},
                 [&](const SQLiteDatabase::Row& row) {
                   value = row.string(0).value_or("<null>");
                   return false;
                 });
  return value;
}

class MivoraStoreOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override { BackupExclusion::setShared(exclusion); }
  void TearDown() override { BackupExclusion::setShared(nullptr); }

  std::shared_ptr<FakeBackupExclusion> exclusion = std::make_shared<FakeBackupExclusion>();
  RecordedPauses recorded;
};

TEST_F(MivoraStoreOpeningTest, newLocationGetsProtectedFilesAndTheCurrentSchemaInWalMode) {
  const fs::path folder = freshFolder() / "nested" / "Mivora";
  const fs::path file = folder / "mivora-index.sqlite";
  {
    MivoraStore store(file, recorded.pause());
    store.upsert({entry("/docs/a.txt")}, store.nextGeneration());
    EXPECT_EQ(store.location(), file);
    EXPECT_EQ(modeOf(folder), fs::perms::owner_all);
    EXPECT_EQ(modeOf(folder.parent_path()), fs::perms::owner_all) << "missing ancestors too";
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(modeOf(file.string() + suffix), fs::perms::owner_read | fs::perms::owner_write)
          << suffix;
    }
  }
  EXPECT_EQ(metaValue(file, "schema"), kCurrentVersion);
  SQLiteDatabase database(file.string());
  std::string journal;
  database.query("PRAGMA journal_mode", {}, [&](const SQLiteDatabase::Row& row) {
    journal = *row.string(0);
    return false;
  });
  EXPECT_EQ(journal, "wal");
  std::set<std::string> objects;
  database.query(
      "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE '%fts_%'",
      {}, [&](const SQLiteDatabase::Row& row) {
        objects.insert(*row.string(0));
        return true;
      });
  EXPECT_EQ(objects, (std::set<std::string>{"meta", "files", "files_mtime", "files_ext",
                                            "files_ctime", "files_added", "files_name",
                                            "files_project", "files_sender", "files_fts",
                                            "files_vocab", "code_chunks", "code_chunks_file",
                                            "code_chunks_symbol", "code_fts", "files_delete",
                                            "code_chunks_delete", "failed_reads",
                                            "failed_reads_delete", "unread_documents",
                                            "unread_documents_delete", "waiting_reads",
                                            "waiting_reads_delete"}));
  EXPECT_EQ(exclusion->excluded(), std::vector<fs::path>{file})
      << "only the database file is marked";
  EXPECT_TRUE(recorded.pauses.empty());
}

TEST_F(MivoraStoreOpeningTest, reopeningACurrentFileKeepsItsEntries) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore(file).upsert({entry("/docs/kept.txt", "quarterly")}, 1);
  MivoraStore reopened(file);
  EXPECT_EQ(reopened.count(), 1);
  EXPECT_EQ(reopened.matches("quarterly", false, 10).size(), 1u);
}

TEST_F(MivoraStoreOpeningTest, anIndexWrittenBeforeReaderFailuresWereKeptGetsTheirTableAndKeepsItsEntries) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore(file).upsert({entry("/docs/kept.txt", "quarterly")}, 1);
  {
    SQLiteDatabase older(file.string());
    older.execute("DROP TRIGGER failed_reads_delete; DROP TABLE failed_reads;");
  }
  MivoraStore reopened(file);
  EXPECT_EQ(reopened.matches("quarterly", false, 10).size(), 1u);
  IndexEntry failed = entry("/docs/odd.pdf");
  failed.failedRead = FailedRead{.sizeBytes = 3700, .modified = dateFromSecondsSince1970(1.5e9)};
  reopened.upsert({failed}, 2);
  EXPECT_EQ(reopened.failedRead("/docs/odd.pdf"), failed.failedRead);
  EXPECT_EQ(reopened.failedRead("/docs/kept.txt"), std::nullopt);
  reopened.remove("/docs/odd.pdf");
  EXPECT_EQ(reopened.failedRead("/docs/odd.pdf"), std::nullopt);
}

TEST_F(MivoraStoreOpeningTest, anIndexWrittenBeforeUnreadDocumentsWereMarkedGetsTheirTableAndKeepsItsEntries) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore(file).upsert({entry("/docs/kept.txt", "quarterly")}, 1);
  {
    SQLiteDatabase older(file.string());
    older.execute("DROP TRIGGER unread_documents_delete; DROP TABLE unread_documents;");
  }
  MivoraStore reopened(file);
  EXPECT_EQ(reopened.matches("quarterly", false, 10).size(), 1u);
  EXPECT_FALSE(reopened.storedModification("/docs/kept.txt")->unread);
  IndexEntry unread = entry("/docs/later.pdf");
  unread.unread = true;
  reopened.upsert({unread}, 2);
  EXPECT_TRUE(reopened.storedModification("/docs/later.pdf")->unread);
  // Read at last, it is no longer marked; marked again, gone with its row.
  reopened.upsert({entry("/docs/later.pdf", "harbour")}, 3);
  EXPECT_FALSE(reopened.storedModification("/docs/later.pdf")->unread);
  reopened.upsert({unread}, 4);
  reopened.remove("/docs/later.pdf");
  reopened.upsert({entry("/docs/later.pdf", "harbour")}, 5);
  EXPECT_FALSE(reopened.storedModification("/docs/later.pdf")->unread);
}

// The stored statement of every index of the file, by name.
std::map<std::string, std::string> indexesOf(SQLiteDatabase& database) {
  std::map<std::string, std::string> indexes;
  database.query("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                 {}, [&](const SQLiteDatabase::Row& row) {
                   indexes.emplace(*row.string(0), *row.string(1));
                   return true;
                 });
  return indexes;
}

TEST_F(MivoraStoreOpeningTest, openingBuildsEveryIndexAFirstCrawlLeftUnbuilt) {
  const fs::path never = freshFolder() / "mivora-index.sqlite";
  MivoraStore(never).upsert({entry("/docs/Invoice.txt", "quarterly")}, 1);
  SQLiteDatabase neverDeferred(never.string());
  const std::map<std::string, std::string> schema = indexesOf(neverDeferred);
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  {
    MivoraStore store(file);
    EXPECT_TRUE(store.deferLookupIndexes()) << "an empty index";
    store.upsert({entry("/docs/Invoice.txt", "quarterly")}, 1);
    EXPECT_FALSE(store.deferLookupIndexes()) << "an index holding entries keeps them";
  }  // as if the crawl had been stopped before its end
  SQLiteDatabase before(file.string());
  EXPECT_EQ(indexesOf(before),
            (std::map<std::string, std::string>{{"code_chunks_file", schema.at("code_chunks_file")},
                                                {"files_sender", schema.at("files_sender")}}))
      << "only the indexes whose keys a crawl brings in order are kept up to date";

  MivoraStore reopened(file);

  EXPECT_EQ(indexesOf(before), schema) << "every index, with its stored statement";
  EXPECT_EQ(reopened.count(), 1);
  EXPECT_EQ(reopened.recent({.extensions = std::set<std::string>{"txt"}, .limit = 5}).size(), 1u);
}

// Whether the file, once its store has closed (and so checkpointed), still holds the text.
bool fileHolds(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

// Rows whose source address fills several pages of the table, which their deletion frees.
std::vector<IndexEntry> entriesFromSource(const std::string& mark) {
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 200; ++i) {
    IndexEntry made = entry("/docs/report-" + std::to_string(i) + ".txt");
    made.record.sourceURL = "https://example.org/" + mark + "/" + std::string(60, 'x');
    entries.push_back(std::move(made));
  }
  return entries;
}

TEST_F(MivoraStoreOpeningTest, pagesFreedDuringAFirstCrawlAreLeftAsTheyAreAndZeroedAfterIt) {
  for (const bool crawlEnded : {false, true}) {
    SCOPED_TRACE(crawlEnded ? "after the first crawl" : "during the first crawl");
    const fs::path file = freshFolder() / "mivora-index.sqlite";
    const std::string mark = "deletedsourcemark";
    {
      MivoraStore store(file);
      ASSERT_TRUE(store.deferLookupIndexes());
      if (crawlEnded) store.buildLookupIndexes();
      store.upsert(entriesFromSource(mark), 1);
      ASSERT_TRUE(store.removeAll());
    }
    EXPECT_EQ(fileHolds(file, mark), !crawlEnded);
  }
}

// Segments of the full-text index of names and texts, and one of its stored settings, read
// through a connection of their own.
std::int64_t fullTextSegments(const fs::path& file) {
  SQLiteDatabase database(file.string());
  return database.scalarInt("SELECT count(DISTINCT segid) FROM files_fts_idx").value_or(-1);
}
std::int64_t fullTextSetting(const fs::path& file, const std::string& key) {
  SQLiteDatabase database(file.string());
  return database.scalarInt("SELECT v FROM files_fts_config WHERE k = ?", {key}).value_or(-1);
}

void upsertBatches(MivoraStore& store, int batches, int first = 0) {
  for (int batch = first; batch < first + batches; ++batch) {
    store.upsert({entry("/docs/report-" + std::to_string(batch) + ".txt", "quarterly")}, 1);
  }
}

// Each batch is a transaction and makes a segment. A first crawl merges a level at 64 of them,
// and once it has ended, every level of 16 or more is merged; later writes merge at 16 again.
TEST_F(MivoraStoreOpeningTest, aFirstCrawlMergesItsSegmentsAtItsEndIntoFewerLargerOnes) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  ASSERT_TRUE(store.deferLookupIndexes());
  upsertBatches(store, 40);
  EXPECT_EQ(fullTextSegments(file), 40) << "none merged during the crawl";

  store.mergeCrowdedSegments();
  store.buildLookupIndexes();

  EXPECT_EQ(fullTextSegments(file), 1);
  EXPECT_EQ(store.matches("quarterly", false, 100).size(), 40u) << "every entry still found";
  for (const char* key : {"automerge", "crisismerge"}) EXPECT_EQ(fullTextSetting(file, key), 16);
}

// Between its merges a first crawl leaves each batch's segment as it is.
TEST_F(MivoraStoreOpeningTest, aFirstCrawlMergesItsSegmentsEveryFewHundredBatches) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  ASSERT_TRUE(store.deferLookupIndexes());
  const int before = MivoraStore::kFirstCrawlBatchesPerMerge - 1;
  upsertBatches(store, before);
  EXPECT_EQ(fullTextSegments(file), before);

  upsertBatches(store, 2, before);

  EXPECT_EQ(fullTextSegments(file), 2) << "the merged segment and the next batch's";
  EXPECT_EQ(store.matches("quarterly", false, 1000).size(),
            std::size_t{MivoraStore::kFirstCrawlBatchesPerMerge + 1});
}

TEST_F(MivoraStoreOpeningTest, aFirstCrawlStoppedBeforeItsEndLeavesNoMergeLevelOfItsOwn) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  {
    MivoraStore store(file);
    ASSERT_TRUE(store.deferLookupIndexes());
    upsertBatches(store, 3);
    EXPECT_EQ(fullTextSetting(file, "automerge"), 0);
  }  // as if the crawl had been stopped
  MivoraStore reopened(file);
  for (const char* key : {"automerge", "crisismerge"}) EXPECT_EQ(fullTextSetting(file, key), 16);
  EXPECT_EQ(reopened.matches("quarterly", false, 100).size(), 3u);
}

TEST_F(MivoraStoreOpeningTest,
       fileOfRandomBytesIsDeletedWithItsCompanionsAndCreatedAnewWithoutPause) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  std::mt19937 random(7);
  for (const char* suffix : {"", "-wal"}) {
    std::ofstream junk(file.string() + suffix, std::ios::binary);
    for (int i = 0; i < 8192; ++i) junk.put(static_cast<char>(random()));
  }
  MivoraStore store(file, recorded.pause());
  EXPECT_TRUE(recorded.pauses.empty());
  store.upsert({entry("/docs/a.txt", "fresh")}, store.nextGeneration());
  EXPECT_EQ(store.count(), 1);
  EXPECT_EQ(metaValue(file, "schema"), kCurrentVersion)
      << "the index lives in the file again, not in memory";
}

TEST_F(MivoraStoreOpeningTest, otherSchemaVersionsAreRebuiltEmptyAndKeepTheGeneration) {
  for (const int other : {MivoraStore::kSchemaVersion - 1, MivoraStore::kSchemaVersion + 1}) {
    const std::string version = std::to_string(other);
    SCOPED_TRACE(version);
    const fs::path file = freshFolder() / "mivora-index.sqlite";
    {
      SQLiteDatabase old(file.string());
      old.execute(
          "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
          "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT, old_column TEXT);"
          "INSERT INTO files(path) VALUES('/old/row');"
          "INSERT INTO meta VALUES('generation', '7');");
      old.run("INSERT INTO meta VALUES('schema', ?)", {version});
    }
    MivoraStore store(file, recorded.pause());
    EXPECT_EQ(store.count(), 0) << "old rows are not carried over";
    EXPECT_EQ(store.nextGeneration(), 8);
    store.upsert({entry("/docs/new.txt")}, 8);
    EXPECT_EQ(store.count(), 1) << "the rebuilt tables have the current columns";
    EXPECT_EQ(metaValue(file, "schema"), kCurrentVersion);
  }
  EXPECT_TRUE(recorded.pauses.empty());
}

TEST_F(MivoraStoreOpeningTest, metaWithoutSchemaRowDropsNothing) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore(file).upsert({entry("/docs/kept.txt")}, 1);
  SQLiteDatabase(file.string()).execute("DELETE FROM meta WHERE key='schema'");
  MivoraStore reopened(file);
  EXPECT_EQ(reopened.count(), 1);
  EXPECT_EQ(metaValue(file, "schema"), kCurrentVersion);
}

TEST_F(MivoraStoreOpeningTest, unwritableLocationFallsBackToMemoryAfterThreePauses) {
  const fs::path notAFolder = freshFolder() / "Mivora";
  std::ofstream(notAFolder) << "a regular file where the data folder should be";
  const fs::path file = notAFolder / "mivora-index.sqlite";
  MivoraStore store(file, recorded.pause());
  EXPECT_EQ(recorded.pauses,
            std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(250)));
  EXPECT_EQ(store.location(), file);
  store.upsert({entry("/docs/a.txt", "memory")}, store.nextGeneration());
  EXPECT_EQ(store.count(), 1) << "the in-memory index works normally";
  EXPECT_EQ(store.fileSizeBytes(), 0);
  EXPECT_TRUE(exclusion->excluded().empty());
}

TEST_F(MivoraStoreOpeningTest, storeWithoutLocationIsInMemoryWithoutPause) {
  MivoraStore store(std::nullopt, recorded.pause());
  EXPECT_EQ(store.location(), std::nullopt);
  EXPECT_EQ(store.nextGeneration(), 1);
  EXPECT_EQ(store.fileSizeBytes(), 0);
  EXPECT_TRUE(recorded.pauses.empty());
}

TEST_F(MivoraStoreOpeningTest, fileSizeCountsTheDatabaseAndItsLog) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  store.upsert({entry("/docs/a.txt", std::string(10000, 'x'))}, 1);
  EXPECT_EQ(store.fileSizeBytes(),
            static_cast<std::int64_t>(fs::file_size(file) + fs::file_size(file.string() + "-wal")));
}

TEST(MivoraStoreCanonical, pathsTakeTheirResolvedStandardForm) {
  const LinkedFolder linked;
  const fs::path existing = linked.target() + "/sub";
  fs::create_directory(existing);
  const fs::path cwd = fs::current_path();
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing file in a linked folder", linked.link() + "/new.txt", linked.target() + "/new.txt"},
      {"missing components keep their order", linked.link() + "/a/b/c.txt",
       linked.target() + "/a/b/c.txt"},
      {"existing folder through the link", linked.link() + "/sub", existing.string()},
      {"dot components and trailing slash", linked.link() + "/./sub/../sub/", existing.string()},
      {"only the root exists", "/no-such-root/x/../y", "/no-such-root/y"},
      {"relative path against the current folder", "no-such-child/z",
       (cwd / "no-such-child/z").string()},
      {"the root", "/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MivoraStore::canonical(c.path), c.expected) << c.name;
}

TEST(FileRecord, derivedFolderAndExtension) {
  struct Case {
    const char* name;
    std::string path;
    std::string folder;
    std::string extension;
  };
  const std::vector<Case> cases = {
      {"upper-case extension", "/a/b/Report.PDF", "b", "pdf"},
      {"no dot", "/a/b/README", "b", ""},
      {"last extension only", "/a/b/archive.tar.gz", "b", "gz"},
      {"hidden file without extension", "/a/b/.bashrc", "b", ""},
      {"trailing dot", "/a/b/name.", "b", ""},
  };
  for (const Case& c : cases) {
    FileRecord record{.path = c.path, .name = fs::path(c.path).filename()};
    EXPECT_EQ(record.folder(), c.folder) << c.name;
    EXPECT_EQ(record.fileExtension(), c.extension) << c.name;
  }
}

}  // namespace
}  // namespace mivora
