#include <gtest/gtest.h>

#include <string>

#include "core/sqlite/SQLiteDatabase.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

using Failure = SQLiteDatabase::Failure;
using Row = SQLiteDatabase::Row;

class SQLiteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { database.execute("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT)"); }

  std::vector<std::string> values() {
    std::vector<std::string> found;
    database.query("SELECT v FROM t ORDER BY k", {}, [&](const Row& row) {
      found.push_back(row.string(0).value_or("<null>"));
      return true;
    });
    return found;
  }

  SQLiteDatabase database{":memory:"};
};

TEST_F(SQLiteDatabaseTest, scalarIntIsAbsentWithoutRowAndZeroForNull) {
  EXPECT_EQ(database.scalarInt("SELECT k FROM t"), std::nullopt);
  EXPECT_EQ(database.scalarInt("SELECT NULL"), 0);
  EXPECT_EQ(database.scalarInt("SELECT ? + 1", {41}), 42);
}

TEST_F(SQLiteDatabaseTest, rowReadsEveryValueKindAndNull) {
  database.query("SELECT ?, ?, ?, ?", {"text", std::int64_t{1} << 40, 2.5, nullptr},
                 [](const Row& row) {
                   EXPECT_EQ(row.string(0), "text");
                   EXPECT_EQ(row.int64(1), std::int64_t{1} << 40);
                   EXPECT_DOUBLE_EQ(row.real(2), 2.5);
                   EXPECT_TRUE(row.isNull(3));
                   EXPECT_EQ(row.string(3), std::nullopt);
                   return true;
                 });
}

TEST_F(SQLiteDatabaseTest, runSucceedsOnAStatementThatYieldsRows) {
  database.run("INSERT INTO t(v) VALUES('a'), ('b')");
  EXPECT_NO_THROW(database.run("SELECT v FROM t"));
  EXPECT_EQ(database.changes(), 2);
  EXPECT_EQ(database.lastInsertRowID(), 2);
}

TEST_F(SQLiteDatabaseTest, queryStoppedOnFirstRowRunsAgainAtOnceWithNewValues) {
  database.run("INSERT INTO t(v) VALUES('a'), ('b'), ('c')");
  const std::string sql = "SELECT v FROM t WHERE k >= ? ORDER BY k";
  std::vector<std::string> seen;
  const auto firstOnly = [&](const Row& row) {
    seen.push_back(*row.string(0));
    return false;
  };
  database.query(sql, {1}, firstOnly);
  database.query(sql, {3}, firstOnly);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
}

TEST_F(SQLiteDatabaseTest, textIsBoundUpToAnEmbeddedNul) {
  database.run("INSERT INTO t(v) VALUES(?)", {std::string("ab\0cd", 5)});
  EXPECT_EQ(values(), std::vector<std::string>{"ab"});
}

TEST_F(SQLiteDatabaseTest, preparedStatementKeepsWholeTextAndStepsRowByRow) {
  database.prepare("INSERT INTO t(v) VALUES(?)").bind(std::string("ab\0cd", 5)).run();
  database.prepare("INSERT INTO t(v) VALUES(?)").bind(std::optional<std::string>()).run();
  auto select = database.prepare("SELECT v, length(CAST(v AS BLOB)) FROM t ORDER BY k");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.text(0), std::string("ab\0cd", 5));
  EXPECT_EQ(select.integer(1), 5);
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.optionalText(0), std::nullopt);
  EXPECT_EQ(select.optionalInteger(1), std::nullopt);
  EXPECT_FALSE(select.step());
  EXPECT_THROW(database.prepare("SELECT ?").bind(1, 2), Failure) << "a value without parameter";
}

TEST_F(SQLiteDatabaseTest, cacheHoldsAtMost256StatementsAndLaterTextsStillRun) {
  const std::size_t before = database.cachedStatementCount();
  for (std::size_t i = before; i < SQLiteDatabase::kStatementCacheLimit; ++i) {
    database.run("SELECT " + std::to_string(i));
  }
  EXPECT_EQ(database.cachedStatementCount(), 256u);
  EXPECT_EQ(database.scalarInt("SELECT 1000"), 1000) << "an uncached text is prepared per call";
  EXPECT_EQ(database.scalarInt("SELECT 1000"), 1000);
  EXPECT_EQ(database.cachedStatementCount(), 256u);
  EXPECT_EQ(database.scalarInt("SELECT 255"), 255) << "cached texts stay usable";
}

TEST_F(SQLiteDatabaseTest, failuresCarryTheMessageAndPrimaryCode) {
  struct Case {
    const char* name;
    std::string sql;
    int code;
    std::string messageEnd;
  };
  const std::vector<Case> cases = {
      {"empty text prepares no statement", "", 0, " in: "},
      {"syntax error names the SQL", "SELEC 1", 1, " in: SELEC 1"},
      {"constraint fails while stepping", "INSERT INTO t(k, v) VALUES(1, 'x')", 19,
       "UNIQUE constraint failed: t.k"},
  };
  database.run("INSERT INTO t(k, v) VALUES(1, 'x')");
  for (const Case& c : cases) {
    try {
      database.run(c.sql);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, c.code) << c.name;
      EXPECT_TRUE(failure.message.ends_with(c.messageEnd)) << c.name << ": " << failure.message;
      EXPECT_EQ(std::string(failure.what()), failure.message) << c.name;
    }
  }
  EXPECT_NO_THROW(database.run("INSERT INTO t(k, v) VALUES(?, 'y')", {2}))
      << "a cached statement that failed is reset and usable";
}

TEST_F(SQLiteDatabaseTest, failedBodyRollsBackTheWholeTransactionAndRaisesItsOwnFailure) {
  database.run("INSERT INTO t(v) VALUES('kept')");
  try {
    database.transaction([&] {
      database.run("INSERT INTO t(v) VALUES('gone')");
      database.execute("INSERT INTO missing VALUES(1)");
    });
    FAIL() << "the body's failure must reach the caller";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.message.find("no such table: missing"), std::string::npos) << failure.message;
  }
  EXPECT_EQ(values(), std::vector<std::string>{"kept"});
  database.transaction([&] { database.run("INSERT INTO t(v) VALUES('committed')"); });
  EXPECT_EQ(values(), (std::vector<std::string>{"kept", "committed"}));
}

TEST_F(SQLiteDatabaseTest, readTransactionInsideATransactionLeavesItToItsOwner) {
  database.transaction([&] {
    database.run("INSERT INTO t(v) VALUES('written')");
    { const SQLiteDatabase::ReadTransaction read(database); }
    EXPECT_TRUE(database.inTransaction());
  });
  EXPECT_EQ(values(), std::vector<std::string>{"written"});
}

// Reads within one read transaction see the file as it was at the first of them; a write that
// lands meanwhile is seen once the transaction ends.
TEST(SQLiteDatabaseReadTransaction, readsSeeOneStateOfTheFileUntilItEnds) {
  const auto file = storetest::freshFolder() / "db.sqlite";
  SQLiteDatabase writer(file.string());
  writer.useWriteAheadLog();
  writer.execute("CREATE TABLE t(v TEXT)");
  writer.run("INSERT INTO t(v) VALUES('first')");
  const auto reader = SQLiteDatabase::openReadOnly(file);
  const auto count = [&] { return reader->scalarInt("SELECT count(*) FROM t"); };
  {
    const SQLiteDatabase::ReadTransaction read(*reader);
    EXPECT_EQ(count(), 1);
    writer.run("INSERT INTO t(v) VALUES('second')");
    EXPECT_EQ(count(), 1);
  }
  EXPECT_FALSE(reader->inTransaction());
  EXPECT_EQ(count(), 2);
}

TEST(SQLiteDatabaseOpening, folderThatDoesNotExistFailsWithCantOpen) {
  const auto file = storetest::freshFolder() / "missing" / "db.sqlite";
  try {
    SQLiteDatabase database(file.string());
    FAIL() << "opened inside a missing folder";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, 14);
  }
}

TEST(SQLiteDatabaseOpening, readOnlyOpeningFindsAFileWhoseNameAURIWouldRead) {
  const auto folder = storetest::freshFolder();
  for (const std::string name :
       {"plain", "with space", "percent%41", "question?mode=rw", "hash#part", "amp&eq=1",
        "caf\u00e9 \u6771\u4eac"}) {
    const auto file = folder / (name + ".sqlite");
    {
      SQLiteDatabase writer(file.string());
      writer.execute("CREATE TABLE t(v TEXT)");
      writer.run("INSERT INTO t(v) VALUES(?)", {name});
    }
    std::optional<std::string> read;
    SQLiteDatabase::openReadOnly(file)->query("SELECT v FROM t", {}, [&](const Row& row) {
      read = row.string(0);
      return false;
    });
    EXPECT_EQ(read, name);
  }
}

TEST(SQLiteDatabaseOpening, memoryDatabasesArePrivate) {
  SQLiteDatabase first(":memory:");
  first.execute("CREATE TABLE only_here(x)");
  SQLiteDatabase second(":memory:");
  EXPECT_EQ(second.scalarInt("SELECT count(*) FROM sqlite_master WHERE name='only_here'"), 0);
}

}  // namespace
}  // namespace mivora
