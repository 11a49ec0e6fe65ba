#include <gtest/gtest.h>

#include <string>

#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/FileIndexer.h"
#include "platform/FileEnumerator.h"
#include "store/IndexerTestSupport.h"

namespace mivora {
namespace {

using indexertest::TemporaryHome;
using indexertest::writeFile;
namespace fs = std::filesystem;

// Version 2 stored the inode change time as the added date. Its rows are not kept: an unchanged
// file would otherwise only be stamped by the next crawl, never read again, and keep the old
// date for good.
constexpr int kVersionWithChangeTimes = 2;

TEST(FileIndexerSchemaChange, indexOfThePreviousVersionIsReadAgainByTheNextCrawl) {
  TemporaryHome home;
  const fs::path notes = home.home / "Documents/notes.txt";
  writeFile(notes, "quarterly invoice");
  writeFile(home.home / "Documents/todo.md", "pay the invoice");
  const FileIndexer::Result first = home.crawl();
  const fs::path file = home.folder / "mivora-index.sqlite";
  {
    SQLiteDatabase previous(file.string());
    previous.execute("UPDATE files SET added = 1");
    previous.run("UPDATE meta SET value = ? WHERE key = 'schema'",
                 {std::to_string(kVersionWithChangeTimes)});
  }

  home.store = std::make_shared<MivoraStore>(file);  // the next launch opens the file
  EXPECT_EQ(home.store->count(), 0);
  const FileIndexer::Result second = home.crawl();

  EXPECT_EQ(second.visited, first.visited);
  EXPECT_EQ(second.written, first.visited) << "every entry is written again";
  EXPECT_EQ(second.extracted, first.extracted) << "every text is read again";
  const std::optional<FileRecord> record = home.store->record(notes.string());
  const std::optional<Date> birth = FileEnumerator::shared()->values(notes.string())->added;
  ASSERT_TRUE(record);
  ASSERT_EQ(record->added.has_value(), birth.has_value());
  if (birth) {
    EXPECT_LT(std::chrono::abs(*record->added - *birth), std::chrono::milliseconds(1))
        << "stored as seconds, to well within a millisecond";
  }
}

}  // namespace
}  // namespace mivora
