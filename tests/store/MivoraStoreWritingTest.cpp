#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/store/MivoraStore.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using storetest::at;
using storetest::entry;
using storetest::folderEntry;
using storetest::freshFolder;
namespace fs = std::filesystem;

CodeChunk chunk(const std::string& symbol) {
  return CodeChunk{.language = "swift",
                   .kind = CodeChunk::Kind::function,
                   .symbol = symbol,
                   .signature = "func " + symbol + "()",
                   .startLine = 1,
                   .endLine = 3,
                   .symbolText = symbol,
                   .body = "func " + symbol + "() {}"};
}

std::set<std::string> indexedPaths(MivoraStore& store) {
  std::set<std::string> paths;
  for (const FileRecord& record : store.allRecords(1000)) paths.insert(record.path);
  return paths;
}

TEST(MivoraStoreWriting, generationsGrowAndSurviveRemoveAll) {
  MivoraStore store(std::nullopt);
  EXPECT_EQ(store.nextGeneration(), 1);
  EXPECT_EQ(store.nextGeneration(), 2);
  store.removeAll();
  EXPECT_EQ(store.nextGeneration(), 3);
}

TEST(MivoraStoreWriting, nextGenerationRisesAboveEveryStoredRowEvenWhenTheCounterIsBehind) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/docs/a.txt")}, 50);
  EXPECT_EQ(store.nextGeneration(), 51);
  store.upsert({entry("/docs/b.txt")}, 80);
  EXPECT_EQ(store.nextGeneration(), 81) << "rows written after the first read count as well";
}

// When neither the counter nor the rows can be read, the generation handed out may be lower
// than generations already stored, so its crawl writes but must not sweep.
TEST(MivoraStoreWriting, generationFromUnreadableCounterAndRowsWritesButDoesNotSweep) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  SQLiteDatabase other(file.string());
  store.upsert({entry("/r/stale.txt")}, 0);
  other.execute("ALTER TABLE meta RENAME TO meta_away; ALTER TABLE files RENAME TO files_away;");
  const std::int64_t blind = store.nextGeneration();
  other.execute("ALTER TABLE meta_away RENAME TO meta; ALTER TABLE files_away RENAME TO files;");
  store.upsert({entry("/r/new.txt")}, blind);
  EXPECT_EQ(store.sweep({"/r"}, blind), std::nullopt) << "the sweep says it removed nothing";
  EXPECT_EQ(indexedPaths(store), (std::set<std::string>{"/r/new.txt", "/r/stale.txt"}));

  const std::int64_t next = store.nextGeneration();
  EXPECT_GT(next, blind);
  store.upsert({entry("/r/new.txt")}, next);
  EXPECT_EQ(store.sweep({"/r"}, next), 1) << "a generation read normally sweeps again";
  EXPECT_EQ(indexedPaths(store), std::set<std::string>{"/r/new.txt"});
}

TEST(MivoraStoreWriting, upsertOfAnIndexedPathKeepsItsIdAndReplacesTextAndChunks) {
  MivoraStore store(std::nullopt);
  IndexEntry first = entry("/p/src/a.swift", "oldword", at(100));
  first.record.projectRoot = "/p";
  first.code = std::vector{chunk("oldSymbol"), chunk("otherSymbol")};
  store.upsert({first}, 1);
  const auto before = store.storedModification("/p/src/a.swift");
  ASSERT_TRUE(before);

  IndexEntry second = entry("/p/src/a.swift", "newword", at(200));
  second.record.projectRoot = "/p";
  second.record.sender = "Ada <ada@example.org>";
  second.code = std::vector{chunk("newSymbol")};
  store.upsert({second}, 2);

  EXPECT_EQ(store.storedModification("/p/src/a.swift"),
            (MivoraStore::StoredModification{before->id, at(200)}));
  EXPECT_EQ(store.record("/p/src/a.swift"), second.record);
  EXPECT_TRUE(store.matches("oldword", false, 10).empty());
  EXPECT_EQ(store.matches("newword", false, 10), std::vector<std::int64_t>{before->id});
  EXPECT_EQ(store.codeChunkCount(), 1);
  EXPECT_TRUE(store.codeMatches("oldSymbol", std::nullopt, 10).empty());
  EXPECT_EQ(store.codeMatches("newSymbol", std::nullopt, 10).size(), 1u);
  EXPECT_EQ(store.count(), 1);
}

TEST(MivoraStoreWriting, upsertWithoutCodeRemovesThePathsChunks) {
  MivoraStore store(std::nullopt);
  IndexEntry withCode = entry("/p/a.swift");
  withCode.code = std::vector{chunk("parse")};
  store.upsert({withCode}, 1);
  store.upsert({entry("/p/a.swift")}, 2);
  EXPECT_EQ(store.codeChunkCount(), 0);
}

TEST(MivoraStoreWriting, entryWithEmptyTextStillGetsAFullTextRow) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  IndexEntry blank = entry("/docs/blank");
  blank.text = FileText{};
  store.upsert({blank}, 1);
  EXPECT_EQ(SQLiteDatabase(file.string()).scalarInt("SELECT count(*) FROM files_fts"), 1);
}

TEST(MivoraStoreWriting, failingBatchWritesNothingAndLeavesEarlierBatches) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore store(file);
  store.upsert({entry("/docs/earlier.txt", "before")}, 1);
  SQLiteDatabase(file.string())
      .execute(
          "CREATE TRIGGER poison BEFORE INSERT ON files WHEN new.name = 'poison.txt' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  store.upsert({entry("/docs/earlier.txt", "after"), entry("/docs/first.txt"),
                entry("/docs/poison.txt"), entry("/docs/last.txt")},
               2);
  EXPECT_EQ(indexedPaths(store), std::set<std::string>{"/docs/earlier.txt"});
  EXPECT_EQ(store.content("/docs/earlier.txt"), "before");
  EXPECT_EQ(store.nextGeneration(), 2) << "no row kept the rolled-back generation 2";
  SQLiteDatabase(file.string()).execute("DROP TRIGGER poison;");
  store.upsert({entry("/docs/poison.txt")}, 7);
  store.upsert({entry("/docs/poison.txt")}, 9);
  EXPECT_EQ(store.nextGeneration(), 10);
  SQLiteDatabase(file.string())
      .execute("CREATE TRIGGER poison BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT, 'no'); END;");
  store.upsert({entry("/docs/poison.txt")}, 20);
  EXPECT_EQ(store.nextGeneration(), 11) << "a rolled-back batch leaves the known highest as it was";
}

// A crawl may begin between two writes of one change batch, in this process or another on the
// same file; the batch's later rows must not fall to that crawl's sweep.
TEST(MivoraStoreWriting, aChangeBatchKeepsItsGenerationUntilANewerOneIsHandedOut) {
  struct Case {
    const char* name;
    bool crawlInAnotherProcess;
  };
  const Case cases[] = {{"the crawl in this process", false},
                        {"the crawl in another process", true}};
  for (const Case& c : cases) {
    const fs::path file = freshFolder() / "mivora-index.sqlite";
    MivoraStore store(file);
    const std::unique_ptr<MivoraStore> other =
        c.crawlInAnotherProcess ? std::make_unique<MivoraStore>(file) : nullptr;
    MivoraStore& crawling = other ? *other : store;
    const std::int64_t first = store.upsertChanged({entry("/r/a.txt")}, 0).value_or(0);
    EXPECT_EQ(store.upsertChanged({entry("/r/b.txt")}, first), first) << c.name;
    const std::int64_t crawl = crawling.nextGeneration();
    EXPECT_GT(store.upsertChanged({entry("/r/c.txt")}, first).value_or(0), crawl) << c.name;
    crawling.sweep({"/r"}, crawl);
    EXPECT_EQ(indexedPaths(store), std::set<std::string>{"/r/c.txt"}) << c.name;
  }
}

// Two crawls of one file at once (which the crawl lock keeps from happening) or a crawl beside a
// newer change batch: the older one rewriting or confirming an entry leaves it the newer one's,
// so the newer one's sweep keeps what it saw.
TEST(MivoraStoreWriting, anOlderGenerationNeverReplacesANewerOneSoTheNewerSweepKeepsItsRows) {
  const fs::path file = freshFolder() / "mivora-index.sqlite";
  MivoraStore older(file);
  MivoraStore newer(file);
  const std::int64_t olderCrawl = older.nextGeneration();
  const std::int64_t newerCrawl = newer.nextGeneration();
  ASSERT_GT(newerCrawl, olderCrawl) << "each process's store hands out its own generation";
  newer.upsert({entry("/r/rewritten.txt"), entry("/r/confirmed.txt")}, newerCrawl);
  const auto confirmed = older.storedModification("/r/confirmed.txt");
  ASSERT_TRUE(confirmed);

  older.upsert({entry("/r/rewritten.txt", "newer text")}, olderCrawl);
  older.markSeen({confirmed->id}, olderCrawl);

  EXPECT_EQ(newer.sweep({"/r"}, newerCrawl), 0);
  EXPECT_EQ(indexedPaths(newer),
            (std::set<std::string>{"/r/confirmed.txt", "/r/rewritten.txt"}));
  EXPECT_EQ(newer.content("/r/rewritten.txt"), "newer text") << "the entry itself is rewritten";
}

TEST(MivoraStoreWriting, markSeenStampsTheBatchSoTheSweepKeepsIt) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/r/seen.txt"), entry("/r/unseen.txt")}, 1);
  const auto seen = store.storedModification("/r/seen.txt");
  ASSERT_TRUE(seen);
  store.markSeen({seen->id, 999'999}, 2);
  store.markSeen({}, 3);
  EXPECT_EQ(store.sweep({"/r"}, 2), 1);
  EXPECT_EQ(indexedPaths(store), std::set<std::string>{"/r/seen.txt"});
}

TEST(MivoraStoreWriting, sweepRemovesOlderEntriesAtOrBelowTheRootOnly) {
  struct Case {
    const char* name;
    std::string path;
    std::int64_t generation;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"the root itself", "/r/a_b", 1, true},
      {"an entry below the root", "/r/a_b/x/y.txt", 1, true},
      {"a sibling with another character at the underscore", "/r/axb/f.txt", 1, false},
      {"a sibling whose name begins with the root's", "/r/a_bc/f.txt", 1, false},
      {"a sibling named after the root with a dash", "/r/a_b-old/f.txt", 1, false},
      {"a folder differing only in case", "/r/A_B/f.txt", 1, false},
      {"an entry of the sweep's own generation", "/r/a_b/current.txt", 5, false},
      {"an entry of a newer generation", "/r/a_b/newer.txt", 6, false},
  };
  MivoraStore store(std::nullopt);
  for (const Case& c : cases) store.upsert({entry(c.path)}, c.generation);
  const std::optional<int> removed = store.sweep({"/r/a_b", "/r/%"}, 5);
  const std::set<std::string> left = indexedPaths(store);
  int expectedRemoved = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(!left.contains(c.path), c.removed) << c.name;
    expectedRemoved += c.removed ? 1 : 0;
  }
  EXPECT_EQ(removed, expectedRemoved);
  EXPECT_EQ(store.sweep({}, 5), 0);
}

TEST(MivoraStoreWriting, removeTakesTheCanonicalPathAndEverythingBelowItCaseSensitively) {
  MivoraStore store(std::nullopt);
  IndexEntry code = entry("/h/Docs/a/b.swift");
  code.code = std::vector{chunk("gone")};
  store.upsert({folderEntry("/h/Docs"), code, entry("/h/docs/x"), entry("/h/Docs2/y")}, 1);
  store.remove("/h/./Docs/");
  EXPECT_EQ(indexedPaths(store), (std::set<std::string>{"/h/docs/x", "/h/Docs2/y"}));
  EXPECT_EQ(store.codeChunkCount(), 0) << "chunks leave with their file";
  store.remove("/h/never-indexed");
  EXPECT_EQ(store.count(), 2);
}

TEST(MivoraStoreWriting, storedModificationReportsIdAndOptionalDate) {
  MivoraStore store(std::nullopt);
  store.upsert({entry("/d/dated.txt", "", at(1'700'000'000.5)), entry("/d/undated.txt")}, 1);
  const auto dated = store.storedModification("/d/dated.txt");
  ASSERT_TRUE(dated);
  EXPECT_EQ(dated->modified, at(1'700'000'000.5));
  const auto undated = store.storedModification("/d/undated.txt");
  ASSERT_TRUE(undated);
  EXPECT_NE(undated->id, dated->id);
  EXPECT_EQ(undated->modified, std::nullopt);
  EXPECT_EQ(store.storedModification("/d/missing.txt"), std::nullopt);
}

TEST(MivoraStoreWriting, removeAllEmptiesEveryTable) {
  MivoraStore store(std::nullopt);
  IndexEntry code = entry("/p/a.swift", "words");
  code.code = std::vector{chunk("parse")};
  IndexEntry failed = entry("/p/c.pdf");
  failed.failedRead = FailedRead{.sizeBytes = 1};
  store.upsert({code, entry("/p/b.txt", "words"), failed}, 1);
  EXPECT_TRUE(store.removeAll());
  EXPECT_EQ(store.count(), 0);
  EXPECT_EQ(store.codeChunkCount(), 0);
  EXPECT_TRUE(store.matches("words", false, 10).empty());
  EXPECT_EQ(store.failedRead("/p/c.pdf"), std::nullopt);
}

}  // namespace
}  // namespace mivora
