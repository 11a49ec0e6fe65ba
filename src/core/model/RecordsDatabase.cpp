#include "core/model/RecordsDatabase.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/FailureReport.h"
#include "core/sqlite/DamageRecovery.h"
#include "core/sqlite/DatabaseFile.h"

namespace mivora {
namespace {

constexpr std::string_view kReportName = "records store";
constexpr const char* kSchemaVersion = "1.0.0";
constexpr const char* kSchemaVersionKey = "schemaVersion";
// A second connection to the same file (another instance of the program) may hold the write
// lock for a moment; wait rather than fail.
constexpr int kBusyTimeoutMs = 5000;

struct Column {
  const char* name;
  const char* type;
  bool optional = false;
};

struct Table {
  const char* name;
  std::span<const Column> columns;  // the first column is the unique key
};

constexpr std::array<Column, 7> kClipboardEntryColumns = {{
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

constexpr std::array<Table, 5> kTables = {{
    {"meta", kMetaColumns},
    {"ClipboardEntry", kClipboardEntryColumns},
    {"CandidateUsage", kCandidateUsageColumns},
    {"SearchHistory", kSearchHistoryColumns},
    {"WindowObservation", kWindowObservationColumns},
}};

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

}  // namespace

RecordsDatabase::RecordsDatabase(std::unique_ptr<SQLiteDatabase> connection)
    : connection_(std::move(connection)) {}

RecordsDatabase::~RecordsDatabase() = default;

std::unique_ptr<RecordsDatabase> RecordsDatabase::openInMemory() {
  std::unique_ptr<RecordsDatabase> database(
      new RecordsDatabase(std::make_unique<SQLiteDatabase>(":memory:")));
  database->prepareSchema();
  return database;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openChecked(const std::filesystem::path& file) {
  std::unique_ptr<RecordsDatabase> database(new RecordsDatabase(std::make_unique<SQLiteDatabase>(
      file.string(), SQLiteDatabase::Access::readWrite, kBusyTimeoutMs)));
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
  return database;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openFile(const std::filesystem::path& file) {
  if (auto failure = DatabaseFile::makePrivateFolder(file.parent_path())) throw *failure;
  DatabaseFile::setAsideWhatIsNoFile(file, kReportName);
  try {
    return openChecked(file);
  } catch (const Error& error) {
    if (!SQLiteDatabase::isDamage(error.code)) throw;
    reportMovedAside(file, DatabaseFile::moveAside(file), error);
    return openChecked(file);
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
    // Counting and creating in one transaction, so two processes opening a new file at once
    // do not both create the tables.
    Transaction creation(*this);
    auto count = prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
    const bool isNew = count.step() && count.integer(0) == 0;
    if (isNew) {
      for (const Table& table : kTables) connection_->execute(createTableSql(table));
      prepare("INSERT INTO meta (key, value) VALUES (?, ?)")
          .bind(kSchemaVersionKey, kSchemaVersion)
          .run();
    }
    creation.commit();
  }
  verifySchema();
}

void RecordsDatabase::verifySchema() {
  const auto mismatch = [](const std::string& what) {
    return Error("the record store holds another schema: " + what, SQLiteDatabase::kCorrupt);
  };
  auto columns = prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
  for (const Table& table : kTables) {
    columns.reset();
    columns.bind(table.name);
    std::vector<std::string> names;
    while (columns.step()) names.push_back(columns.text(0));
    const bool same = std::equal(
        names.begin(), names.end(), table.columns.begin(), table.columns.end(),
        [](const std::string& name, const Column& column) { return name == column.name; });
    if (!same) throw mismatch(std::string("table ") + table.name + " has other columns");
  }
  auto version = prepare("SELECT value FROM meta WHERE key = ?");
  version.bind(kSchemaVersionKey);
  const std::string found = version.step() ? version.text(0) : "none";
  if (found != kSchemaVersion) throw mismatch("version " + found + " instead of " + kSchemaVersion);
}

}  // namespace mivora
