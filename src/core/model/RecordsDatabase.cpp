#include "core/model/RecordsDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <iostream>
#include <span>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/sqlite/DamageRecovery.h"

namespace mivora {
namespace {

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

std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix) {
  return std::filesystem::path(file.string() + std::string(suffix));
}

// The database file and the files SQLite keeps beside it.
constexpr std::array<std::string_view, 3> kFileSuffixes = {"", "-wal", "-shm"};

void makePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  if (error) {
    throw RecordsDatabase::Error(
        SQLITE_CANTOPEN, "cannot create the folder " + folder.string() + ": " + error.message());
  }
}

// SQLite gives new -wal and -shm files the permissions of the database file.
void makeFilesPrivate(const std::filesystem::path& file) {
  using std::filesystem::perms;
  for (const std::string_view suffix : kFileSuffixes) {
    const auto path = withSuffix(file, suffix);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) continue;
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write, error);
    if (error) {
      throw RecordsDatabase::Error(
          SQLITE_PERM, "cannot restrict access to " + path.string() + ": " + error.message());
    }
  }
}

std::string utcStamp(Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> buffer{};
  std::strftime(buffer.data(), buffer.size(), "%Y%m%dT%H%M%SZ", &parts);
  return buffer.data();
}

bool anyExists(const std::filesystem::path& base) {
  std::error_code error;
  for (const std::string_view suffix : kFileSuffixes) {
    if (std::filesystem::exists(withSuffix(base, suffix), error) || error) return true;
  }
  return false;
}

// Moves the database and its -wal and -shm files to one new name, so SQLite would still open
// them together; nothing is deleted. Returns the new name of the database file.
std::filesystem::path moveAside(const std::filesystem::path& file) {
  const std::string stem = file.string() + ".corrupt-" + utcStamp(Clock::shared()->now());
  std::filesystem::path base = stem;
  for (int attempt = 2; anyExists(base); ++attempt) base = stem + "-" + std::to_string(attempt);

  for (const std::string_view suffix : kFileSuffixes) {
    const auto from = withSuffix(file, suffix);
    std::error_code error;
    if (!std::filesystem::exists(from, error) && !error) continue;
    if (!error) std::filesystem::rename(from, withSuffix(base, suffix), error);
    // A -wal file left behind would be replayed into the fresh database.
    if (error) {
      throw RecordsDatabase::Error(SQLITE_CANTOPEN,
                                   "cannot move " + from.string() + " aside: " + error.message());
    }
  }
  return base;
}

}  // namespace

// --- Error ---

RecordsDatabase::Error::Error(int code, const std::string& description, bool unreadableStore)
    : std::runtime_error(description),
      code_(code),
      unreadableStore_(unreadableStore || DamageRecovery::isDamage(code)) {}

// --- Statement ---

RecordsDatabase::Statement::Statement(RecordsDatabase& owner, std::string_view sql)
    : owner_(owner) {
  check(sqlite3_prepare_v2(owner.database_, sql.data(), static_cast<int>(sql.size()), &statement_,
                           nullptr));
}

RecordsDatabase::Statement::~Statement() {
  // The result repeats the last step's outcome, which has already been reported.
  sqlite3_finalize(statement_);
}

void RecordsDatabase::Statement::check(int resultCode) const {
  if (resultCode != SQLITE_OK) fail(resultCode);
}

void RecordsDatabase::Statement::fail(int resultCode) const { throw owner_.failure(resultCode); }

bool RecordsDatabase::Statement::step() {
  const int resultCode = sqlite3_step(statement_);
  if (resultCode == SQLITE_ROW) return true;
  if (resultCode == SQLITE_DONE) return false;
  fail(resultCode);
}

void RecordsDatabase::Statement::run() {
  while (step()) {
  }
}

void RecordsDatabase::Statement::reset() {
  check(sqlite3_reset(statement_));
  check(sqlite3_clear_bindings(statement_));
}

void RecordsDatabase::Statement::bindOne(int index, std::string_view value) {
  check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
}

void RecordsDatabase::Statement::bindOne(int index, const std::optional<std::string>& value) {
  if (value) return bindOne(index, std::string_view(*value));
  check(sqlite3_bind_null(statement_, index));
}

void RecordsDatabase::Statement::bindOne(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
}

void RecordsDatabase::Statement::bindOne(int index, const std::optional<std::int64_t>& value) {
  if (value) return bindOne(index, *value);
  check(sqlite3_bind_null(statement_, index));
}

void RecordsDatabase::Statement::bindOne(int index, Date value) {
  check(sqlite3_bind_double(statement_, index, secondsSince1970(value)));
}

std::string RecordsDatabase::Statement::text(int column) const {
  return optionalText(column).value_or(std::string());
}

std::optional<std::string> RecordsDatabase::Statement::optionalText(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (bytes == nullptr) fail(SQLITE_NOMEM);
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t RecordsDatabase::Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> RecordsDatabase::Statement::optionalInteger(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return integer(column);
}

Date RecordsDatabase::Statement::date(int column) const {
  return dateFromSecondsSince1970(sqlite3_column_double(statement_, column));
}

// --- Transaction ---

RecordsDatabase::Transaction::Transaction(RecordsDatabase& database) : database_(database) {
  database_.execute("BEGIN IMMEDIATE");
}

void RecordsDatabase::Transaction::commit() {
  database_.execute("COMMIT");
  open_ = false;
}

RecordsDatabase::Transaction::~Transaction() {
  // SQLite may already have rolled back after an I/O or full-disk error.
  if (!open_ || !database_.inTransaction()) return;
  if (sqlite3_exec(database_.database_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::cerr << "Orvanta: rolling back the record store failed: "
              << sqlite3_errmsg(database_.database_) << "\n";
  }
}

// --- RecordsDatabase ---

RecordsDatabase::~RecordsDatabase() {
  // close_v2 defers the close until the last statement is finalised; it cannot fail.
  sqlite3_close_v2(database_);
}

void RecordsDatabase::execute(const char* sql) { prepare(sql).run(); }

void RecordsDatabase::setCheckpointOnClose(bool checkpoint) {
  const int noCheckpoint = checkpoint ? 0 : 1;
  if (const int code =
          sqlite3_db_config(database_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, noCheckpoint, nullptr);
      code != SQLITE_OK) {
    throw Error(code, sqlite3_errmsg(database_));
  }
}

bool RecordsDatabase::inTransaction() const { return sqlite3_get_autocommit(database_) == 0; }

RecordsDatabase::Error RecordsDatabase::failure(int resultCode) {
  Error error(resultCode, sqlite3_errmsg(database_));
  if (!damage_ && DamageRecovery::isDamage(resultCode)) damage_ = error;
  return error;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openConnection(const std::string& location) {
  sqlite3* handle = nullptr;
  const int resultCode = sqlite3_open_v2(location.c_str(), &handle,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<RecordsDatabase> database(new RecordsDatabase(handle));
  if (resultCode != SQLITE_OK) {
    throw Error(resultCode,
                handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(resultCode));
  }
  if (const int code = sqlite3_extended_result_codes(handle, 1); code != SQLITE_OK) {
    throw Error(code, sqlite3_errmsg(handle));
  }
  return database;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openInMemory() {
  auto database = openConnection(":memory:");
  database->prepareSchema();
  return database;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openChecked(const std::filesystem::path& file) {
  auto database = openConnection(file.string());
  if (sqlite3_db_readonly(database->database_, "main") == 1) {
    throw Error(SQLITE_READONLY, "the file " + file.string() + " cannot be written");
  }
  makeFilesPrivate(file);
  if (const int code = sqlite3_busy_timeout(database->database_, kBusyTimeoutMs);
      code != SQLITE_OK) {
    throw Error(code, sqlite3_errmsg(database->database_));
  }
  // Until the file is known to be a records store, nothing may change it: closing must not
  // checkpoint (which folds the -wal file in and deletes it), and the journal mode, which
  // rewrites the header, is set only after the check.
  database->setCheckpointOnClose(false);
  database->prepareSchema();
  database->setCheckpointOnClose(true);
  database->prepare("PRAGMA journal_mode=WAL").run();
  return database;
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::openFile(const std::filesystem::path& file) {
  makePrivateFolder(file.parent_path());
  try {
    return openChecked(file);
  } catch (const Error& error) {
    if (!error.unreadableStore()) throw;
    reportMovedAside(file, moveAside(file), error);
    return openChecked(file);
  }
}

std::unique_ptr<RecordsDatabase> RecordsDatabase::replaceDamaged(
    std::unique_ptr<RecordsDatabase> damaged, const std::filesystem::path& file) {
  const Error reason = damaged->damage_.value_or(Error(SQLITE_CORRUPT, "damaged"));
  // A checkpoint would fold the log into the damaged file; both go aside as they are. The
  // connection is closed before its files move, so it deletes nothing under the old names.
  try {
    damaged->setCheckpointOnClose(false);
  } catch (const Error&) {
    // The close may checkpoint then; the log's pages still end up in the file set aside.
  }
  damaged.reset();
  reportMovedAside(file, moveAside(file), reason);
  return openChecked(file);
}

void RecordsDatabase::reportMovedAside(const std::filesystem::path& file,
                                       const std::filesystem::path& movedTo, const Error& reason) {
  std::cerr << "Orvanta: the record store " << file.string() << " could not be read ("
            << reason.what() << "); it was moved to " << movedTo.string()
            << " and a fresh store is created.\n";
}

void RecordsDatabase::prepareSchema() {
  {
    // Counting and creating in one transaction, so two processes opening a new file at once
    // do not both create the tables.
    Transaction creation(*this);
    auto count = prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
    const bool isNew = count.step() && count.integer(0) == 0;
    if (isNew) {
      for (const Table& table : kTables) execute(createTableSql(table).c_str());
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
    return Error(SQLITE_CORRUPT, "the record store holds another schema: " + what,
                 /*unreadableStore=*/true);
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
