#include "core/model/RecordsDatabase.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/ClipboardEntry.h"
#include "core/runtime/FailureReport.h"
#include "core/sqlite/DamageRecovery.h"
#include "core/sqlite/DatabaseFile.h"
#include "core/sqlite/FullDisk.h"

namespace mivora {
namespace {

constexpr std::string_view kReportName = "records store";
// 1.1.0 keeps each copy's whole text in a table of its own, beside its entry.
constexpr const char* kSchemaVersion = "1.1.0";
// The version before, whose stores are upgraded on opening.
constexpr const char* kEarlierSchemaVersion = "1.0.0";
constexpr const char* kSchemaVersionKey = "schemaVersion";
// A second connection to the same file (another instance of the program) may hold the write
// lock for a moment; wait rather than fail.
constexpr int kBusyTimeoutMs = 5000;
// SQLite's value of `PRAGMA auto_vacuum` for a store that gives back freed pages when asked.
constexpr std::int64_t kIncrementalVacuum = 2;

struct Column {
  const char* name;
  const char* type;
  bool optional = false;
};

struct Table {
  const char* name;
  std::span<const Column> columns;  // the first column is the unique key
};

// SQLite reads a row's columns in order, through every page of a long value before a later
// column: the small columns come first and the opening last, and the whole text, which may be
// hundreds of megabytes, is in a table of its own that only a read by id touches.
constexpr std::array<Column, 9> kClipboardEntryColumns = {{
    {"id", "TEXT"},
    {"timestamp", "REAL"},
    {"charCount", "INTEGER"},
    {"originApp", "TEXT", true},
    {"sourceUrl", "TEXT", true},
    {"windowTitle", "TEXT", true},
    {"contentBytes", "INTEGER"},  // the whole text's length in bytes
    {"contentDigest", "TEXT"},    // ClipboardEntry::digestOf the whole text
    {"opening", "TEXT"},          // ClipboardEntry::openingOf the whole text
}};
constexpr std::array<Column, 2> kClipboardContentColumns = {{
    {"id", "TEXT"},  // the entry's
    {"content", "TEXT"},
}};
// The clipboard table of schema 1.0.0: each copy whole in its second column.
constexpr std::array<Column, 7> kEarlierClipboardEntryColumns = {{
    {"id", "TEXT"},
    {"content", "TEXT"},
    {"timestamp", "REAL"},
    {"charCount", "INTEGER"},
    {"originApp", "TEXT", true},
    {"sourceUrl", "TEXT", true},
    {"windowTitle", "TEXT", true},
}};
constexpr std::array<Column, 4> kCandidateUsageColumns = {{
    {"candidateId", "TEXT"},
    {"candidateType", "TEXT"},
    {"openCount", "INTEGER"},
    {"lastOpenedAt", "REAL"},
}};
constexpr std::array<Column, 7> kSearchHistoryColumns = {{
    {"id", "TEXT"},
    {"query", "TEXT"},
    {"selectedCandidateId", "TEXT", true},
    {"candidateType", "TEXT", true},
    {"timestamp", "REAL"},
    {"selectedRank", "INTEGER", true},
    {"topCandidateId", "TEXT", true},
}};
constexpr std::array<Column, 5> kWindowObservationColumns = {{
    {"id", "TEXT"},
    {"appName", "TEXT"},
    {"bundleId", "TEXT", true},
    {"windowTitle", "TEXT"},
    {"lastObservedAt", "REAL"},
}};
constexpr std::array<Column, 2> kMetaColumns = {{{"key", "TEXT"}, {"value", "TEXT"}}};

constexpr Table kClipboardEntryTable = {"ClipboardEntry", kClipboardEntryColumns};
constexpr Table kClipboardContentTable = {"ClipboardContent", kClipboardContentColumns};
constexpr std::array<Table, 6> kTables = {{
    {"meta", kMetaColumns},
    kClipboardEntryTable,
    kClipboardContentTable,
    {"CandidateUsage", kCandidateUsageColumns},
    {"SearchHistory", kSearchHistoryColumns},
    {"WindowObservation", kWindowObservationColumns},
}};
constexpr std::array<Table, 5> kEarlierTables = {{
    {"meta", kMetaColumns},
    {"ClipboardEntry", kEarlierClipboardEntryColumns},
    {"CandidateUsage", kCandidateUsageColumns},
    {"SearchHistory", kSearchHistoryColumns},
    {"WindowObservation", kWindowObservationColumns},
}};
// A repeated copy is found by its digest.
constexpr const char* kCreateClipboardDigestIndex =
    "CREATE INDEX ClipboardEntryByDigest ON ClipboardEntry (contentDigest)";

// Built from the constants above only.
std::string createTableSql(const Table& table) {
  std::string sql = std::string("CREATE TABLE ") + table.name + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Column& column = table.columns[i];
    if (i > 0) sql += ", ";
    sql += std::string(column.name) + " " + column.type;
    if (!column.optional) sql += " NOT NULL";
    if (i == 0) sql += " PRIMARY KEY";
  }
  return sql + ")";
}

using Error = RecordsDatabase::Error;

Error otherSchema(const std::string& what) {
  return Error("the record store holds another schema: " + what, SQLiteDatabase::kCorrupt);
}

std::string schemaVersion(RecordsDatabase& database) {
  const bool hasMeta = [&] {
    auto meta =
        database.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'meta'");
    return meta.step();
  }();
  if (!hasMeta) return "none";
  auto version = database.prepare("SELECT value FROM meta WHERE key = ?");
  version.bind(kSchemaVersionKey);
  return version.step() ? version.text(0) : "none";
}

void verifyTables(RecordsDatabase& database, std::span<const Table> tables) {
  auto columns = database.prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
  for (const Table& table : tables) {
    columns.reset();
    columns.bind(table.name);
    std::vector<std::string> names;
    while (columns.step()) names.push_back(columns.text(0));
    const bool same = std::equal(
        names.begin(), names.end(), table.columns.begin(), table.columns.end(),
        [](const std::string& name, const Column& column) { return name == column.name; });
    if (!same) throw otherSchema(std::string("table ") + table.name + " has other columns");
  }
}

// Moves each copy's whole text to a table of its own and keeps its opening, length and digest
// in its entry, which keeps its id, times, count, metadata and place (its row id). Runs inside
// the opening's transaction: should it fail, the store stays as it was.
void upgradeEarlierClipboard(RecordsDatabase& database) {
  database.prepare("ALTER TABLE ClipboardEntry RENAME TO ClipboardEntryBefore").run();
  database.prepare(createTableSql(kClipboardEntryTable)).run();
  database.prepare(createTableSql(kClipboardContentTable)).run();
  database.prepare(kCreateClipboardDigestIndex).run();
  database
      .prepare(
          "INSERT INTO ClipboardContent (rowid, id, content) "
          "SELECT rowid, id, content FROM ClipboardEntryBefore")
      .run();
  {
    auto earlier = database.prepare(
        "SELECT rowid, id, content, timestamp, charCount, originApp, sourceUrl, windowTitle "
        "FROM ClipboardEntryBefore");
    auto insert = database.prepare(
        "INSERT INTO ClipboardEntry (rowid, id, timestamp, charCount, originApp, sourceUrl, "
        "windowTitle, contentBytes, contentDigest, opening) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    while (earlier.step()) {
      const std::string content = earlier.text(2);
      insert.reset();
      insert
          .bind(earlier.integer(0), earlier.text(1), earlier.real(3), earlier.integer(4),
                earlier.optionalText(5), earlier.optionalText(6), earlier.optionalText(7),
                static_cast<std::int64_t>(content.size()), ClipboardEntry::digestOf(content),
                ClipboardEntry::openingOf(content))
          .run();
    }
  }
  database.prepare("DROP TABLE ClipboardEntryBefore").run();
  database.prepare("UPDATE meta SET value = ? WHERE key = ?")
      .bind(kSchemaVersion, kSchemaVersionKey)
      .run();
}

}  // namespace

RecordsDatabase::RecordsDatabase(std::unique_ptr<SQLiteDatabase> connection,
                                 std::optional<std::filesystem::path> file)
    : connection_(std::move(connection)), file_(std::move(file)) {}

RecordsDatabase::~RecordsDatabase() = default;

std::unique_ptr<RecordsDatabase> RecordsDatabase::openInMemory() {
  std::unique_ptr<RecordsDatabase> database(
      new RecordsDatabase(std::make_unique<SQLiteDatabase>(":memory:"), std::nullopt));
  database->prepareSchema();
  return database;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openChecked(
    const std::filesystem::path& file, std::chrono::milliseconds openingWait) {
  // An opening attempt waits a short while for a lock, so that a start held up by another
  // process says so soon (`DatabaseFile::whileHeld`); the store's statements later wait longer.
  std::unique_ptr<RecordsDatabase> database(new RecordsDatabase(
      std::make_unique<SQLiteDatabase>(file.string(), SQLiteDatabase::Access::readWrite,
                                       static_cast<int>(openingWait.count())),
      file));
  SQLiteDatabase& connection = *database->connection_;
  if (connection.isReadOnly()) {
    throw Error("the file " + file.string() + " cannot be written", SQLiteDatabase::kReadOnly);
  }
  if (auto failure = DatabaseFile::restrictFiles(file)) throw *failure;
  // Until the file is known to be a records store, nothing may change it: closing must not
  // checkpoint (which folds the -wal file in and deletes it), and the journal mode, which
  // rewrites the header, is set only after the check.
  connection.setCheckpointOnClose(false);
  database->prepareSchema();
  connection.setCheckpointOnClose(true);
  connection.useWriteAheadLog();
  database->makeIncremental();
  connection.setBusyTimeout(kBusyTimeoutMs);
  return database;
}

void RecordsDatabase::makeIncremental() {
  if (connection_->scalarInt("PRAGMA auto_vacuum") == kIncrementalVacuum) return;
  // VACUUM writes the store anew in one transaction: interrupted, or short of space, it
  // leaves the store as it was. It reads one row at a time, so its memory stays that of the
  // largest copy.
  try {
    connection_->execute("PRAGMA auto_vacuum=INCREMENTAL; VACUUM;");
    emptyLog();
  } catch (const Error& error) {
    // A damaged store is set aside as opening sets aside any unreadable one.
    if (SQLiteDatabase::isDamage(error.code)) throw;
    if (FullDisk::tell(kReportName, error.code)) return;
    FailureReport::shared().note(kReportName, "giving back the store's free space failed (SQLite "
                                              "code " + std::to_string(error.code) +
                                                  "); the next start tries again");
  }
}

void RecordsDatabase::settle() {
  const auto pageSize = connection_->scalarInt("PRAGMA page_size").value_or(0);
  const auto freePages = connection_->scalarInt("PRAGMA freelist_count").value_or(0);
  if (static_cast<std::uintmax_t>(pageSize * freePages) >= kSettleBytes) {
    // Each step of the pragma gives back one page: run to its end.
    connection_->execute("PRAGMA incremental_vacuum");
  }
  if (logBytes() >= kSettleBytes) emptyLog();
}

void RecordsDatabase::emptyLog() {
  if (!file_) return;
  // Busy (another process reading) leaves the log for a later call; that is no failure.
  connection_->scalarInt("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::uintmax_t RecordsDatabase::logBytes() const {
  if (!file_) return 0;
  std::error_code missing;
  const std::uintmax_t bytes = std::filesystem::file_size(file_->string() + "-wal", missing);
  return missing ? 0 : bytes;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openFile(const std::filesystem::path& file) {
  if (auto failure = DatabaseFile::makePrivateFolder(file.parent_path())) throw *failure;
  DatabaseFile::setAsideWhatIsNoFile(file, kReportName);
  // Another process (a launcher, an evaluation, a backup) may be making, closing or holding
  // the same store: it is waited for, by the clock, and the wait is told once it is long.
  bool told = false;
  const auto started = std::chrono::steady_clock::now();
  // The last attempt waits in SQLite no longer than what is left of the patience.
  const auto attemptWait = [&] {
    const auto left = DatabaseFile::kHeldPatience -
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started);
    return std::clamp(left, std::chrono::milliseconds(50),
                      std::chrono::milliseconds(SQLiteDatabase::kBusyTimeoutMs));
  };
  const auto openWhenFree = [&] {
    return DatabaseFile::whileHeld(
        [&] { return openChecked(file, attemptWait()); }, DatabaseFile::sleepFor,
        DatabaseFile::kHeldPatience,
        [&] {
          if (!std::exchange(told, true))
            DatabaseFile::tellHeld(kReportName, file, DatabaseFile::kHeldPatience);
        });
  };
  try {
    return openWhenFree();
  } catch (const Error& error) {
    if (DatabaseFile::heldByAnother(error)) {
      throw Error("the records store " + file.string() + " was held by another process (another "
                  "Orvanta, a backup or a database tool) for all of " +
                      std::to_string(DatabaseFile::kHeldPatience.count() / 1000) +
                      " s; end that process, then start Orvanta again",
                  error.code);
    }
    if (!SQLiteDatabase::isDamage(error.code)) throw;
    reportMovedAside(file, DatabaseFile::moveAside(file), error);
    return openWhenFree();
  }
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::replaceDamaged(
    std::unique_ptr<RecordsDatabase> damaged, const std::filesystem::path& file) {
  const Error reason = damaged->damage().value_or(Error("damaged", SQLiteDatabase::kCorrupt));
  // A checkpoint would fold the log into the damaged file; both go aside as they are. The
  // connection is closed before its files move, so it deletes nothing under the old names.
  try {
    damaged->connection_->setCheckpointOnClose(false);
  } catch (const Error&) {
    // The close may checkpoint then; the log's pages still end up in the file set aside.
  }
  damaged.reset();
  reportMovedAside(file, DatabaseFile::moveAside(file), reason);
  return openChecked(file);
}

void RecordsDatabase::reportMovedAside(const std::filesystem::path& file,
                                       const std::filesystem::path& movedTo, const Error& reason) {
  FailureReport::shared().note(kReportName, "the store " + file.string() +
                                               " could not be read (" + reason.reason() +
                                               "); it was moved to " + movedTo.string() +
                                               " and a fresh store is created");
}

void RecordsDatabase::prepareSchema() {
  {
    // A new store gives back freed pages from the start; on a store with tables this only
    // takes effect with a VACUUM.
    connection_->execute("PRAGMA auto_vacuum=INCREMENTAL");
    // Counting and creating (or upgrading) in one transaction, so two processes opening a new
    // file at once do not both create the tables, nor both upgrade an earlier store.
    Transaction creation(*this);
    const bool isNew = [&] {
      auto count = prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
      return count.step() && count.integer(0) == 0;
    }();
    if (isNew) {
      for (const Table& table : kTables) connection_->execute(createTableSql(table));
      connection_->execute(kCreateClipboardDigestIndex);
      prepare("INSERT INTO meta (key, value) VALUES (?, ?)")
          .bind(kSchemaVersionKey, kSchemaVersion)
          .run();
    } else if (schemaVersion(*this) == kEarlierSchemaVersion) {
      verifyTables(*this, kEarlierTables);
      upgradeEarlierClipboard(*this);
    }
    creation.commit();
  }
  verifyTables(*this, kTables);
  const std::string found = schemaVersion(*this);
  if (found != kSchemaVersion) {
    throw otherSchema("version " + found + " instead of " + kSchemaVersion);
  }
}

}  // namespace mivora
