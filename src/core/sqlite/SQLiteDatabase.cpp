#include "core/sqlite/SQLiteDatabase.h"

#include <sqlite3.h>

#include <utility>

#include "core/runtime/Text.h"
#include "core/sqlite/DamageRecovery.h"
#include "core/sqlite/FullDisk.h"

namespace mivora {

static_assert(SQLiteDatabase::kPermissionDenied == SQLITE_PERM);
static_assert(SQLiteDatabase::kBusy == SQLITE_BUSY);
static_assert(SQLiteDatabase::kLocked == SQLITE_LOCKED);
static_assert(SQLiteDatabase::kReadOnly == SQLITE_READONLY);
static_assert(SQLiteDatabase::kInterrupted == SQLITE_INTERRUPT);
static_assert(SQLiteDatabase::kCorrupt == SQLITE_CORRUPT);
static_assert(SQLiteDatabase::kCannotOpen == SQLITE_CANTOPEN);
static_assert(SQLiteDatabase::kNotADatabase == SQLITE_NOTADB);

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
// Virtual machine steps between two looks at a stop request: well under a millisecond.
constexpr int kStepsBetweenStopChecks = 1000;

int stopRequested(void* shouldStop) {
  return (*static_cast<const std::function<bool()>*>(shouldStop))() ? 1 : 0;
}
constexpr int kReadOnlyUriFlags = kReadOnlyFlags | SQLITE_OPEN_URI;
constexpr int kPrimaryCodeMask = 0xff;
constexpr const char* kGenericMessage = "SQLite error";

// Besides letters and digits, the bytes a URI's path may hold as they are.
constexpr std::string_view kPlainPathPunctuation = "-._~/!$&'()*+,;=:@";

// A "file:" URI naming the path: every byte a URI could give a meaning to ("%", "?", "#") is
// escaped, as are spaces and bytes beyond ASCII, so the path is never read as parameters.
// SQLite decodes the escapes again.
std::string fileUri(const std::filesystem::path& file) {
  std::string uri = "file:" + text::percentEncoded(
                                  std::filesystem::absolute(file).lexically_normal().string(),
                                  kPlainPathPunctuation);
  // "file://" would begin an authority.
  if (uri.starts_with("file://")) uri.insert(5, "//");
  return uri;
}

}  // namespace

std::int64_t SQLiteDatabase::Row::int64(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SQLiteDatabase::Row::real(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::optional<std::string> SQLiteDatabase::Row::string(int column) const {
  if (isNull(column)) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return std::string();
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool SQLiteDatabase::Row::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::optional<std::int64_t> SQLiteDatabase::Row::optionalInteger(int column) const {
  if (isNull(column)) return std::nullopt;
  return int64(column);
}

SQLiteDatabase::Statement::Statement(Statement&& other) noexcept
    : Row(std::exchange(other.statement_, nullptr)),
      owner_(other.owner_),
      cached_(other.cached_) {}

SQLiteDatabase::Statement::~Statement() {
  if (statement_ == nullptr) return;
  // Either result repeats the last step's outcome, which has already been reported.
  if (cached_)
    sqlite3_reset(statement_);
  else
    sqlite3_finalize(statement_);
}

void SQLiteDatabase::Statement::bindWhole(const Values& values) {
  check(SQLiteDatabase::bind(statement_, values, TextEnd::fullLength));
}

SQLiteDatabase::Statement& SQLiteDatabase::Statement::bindBorrowedText(int parameter,
                                                                       std::string_view text) {
  // A null pointer would bind NULL.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  check(sqlite3_bind_text64(statement_, parameter, bytes, text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

bool SQLiteDatabase::Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  owner_->failStep(result);
}

void SQLiteDatabase::Statement::run() {
  while (step()) {
  }
}

void SQLiteDatabase::Statement::reset() {
  check(sqlite3_reset(statement_));
  check(sqlite3_clear_bindings(statement_));
}

void SQLiteDatabase::Statement::check(int result) const {
  if (result != SQLITE_OK) owner_->failStep(result);
}

SQLiteDatabase::Transaction::Transaction(SQLiteDatabase& database) : database_(database) {
  database_.execute("BEGIN IMMEDIATE");
}

void SQLiteDatabase::Transaction::commit() {
  database_.execute("COMMIT");
  open_ = false;
}

SQLiteDatabase::Transaction::~Transaction() {
  // SQLite may already have rolled back after an I/O or full-disk error.
  if (!open_ || !database_.inTransaction()) return;
  try {
    database_.execute("ROLLBACK");
  } catch (const Failure&) {
    // The failure that caused the rollback is the one worth reporting.
  }
}

SQLiteDatabase::ReadTransaction::ReadTransaction(SQLiteDatabase& database)
    : database_(database) {
  if (database_.inTransaction()) return;
  database_.execute("BEGIN DEFERRED");
  began_ = true;
}

SQLiteDatabase::ReadTransaction::~ReadTransaction() {
  if (!began_ || !database_.inTransaction()) return;
  try {
    database_.execute("ROLLBACK");
  } catch (const Failure&) {
    // Whatever failed within the reads is the failure worth reporting.
  }
}

std::string SQLiteDatabase::Failure::reason() const {
  return message.substr(0, message.find(" in: ")) + " (SQLite code " + std::to_string(code) + ")";
}

bool SQLiteDatabase::isDamage(int resultCode) {
  const int primary = resultCode & kPrimaryCodeMask;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

SQLiteDatabase::SQLiteDatabase(const std::string& path, Access access, int busyTimeoutMs)
    : SQLiteDatabase(path, access == Access::readOnly ? kReadOnlyFlags : kOpenFlags,
                     busyTimeoutMs) {}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openReadOnly(const std::filesystem::path& file) {
  std::error_code missing;
  const bool hasLog = std::filesystem::is_regular_file(file.string() + "-wal", missing);
  const std::string uri = fileUri(file) + (hasLog ? "?mode=ro" : "?mode=ro&immutable=1");
  return std::unique_ptr<SQLiteDatabase>(
      new SQLiteDatabase(uri, kReadOnlyUriFlags, kBusyTimeoutMs));
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openForeignReadOnly(
    const std::filesystem::path& file, bool immutable, int busyTimeoutMs) {
  const std::string uri = fileUri(file) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
  return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(uri, kReadOnlyUriFlags, busyTimeoutMs));
}

SQLiteDatabase::SQLiteDatabase(const std::string& path, int flags, int busyTimeoutMs) {
  const int result = sqlite3_open_v2(path.c_str(), &handle_, flags, nullptr);
  if (result != SQLITE_OK) {
    Failure failure = handle_ != nullptr ? Failure(sqlite3_errmsg(handle_),
                                                   sqlite3_errcode(handle_) & kPrimaryCodeMask)
                                         : Failure("cannot open " + path, 0);
    sqlite3_close(handle_);
    handle_ = nullptr;
    throw failure;
  }
  sqlite3_busy_timeout(handle_, busyTimeoutMs);
}

SQLiteDatabase::~SQLiteDatabase() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  // Deferred until a statement its owner still holds is finalized; it cannot fail.
  sqlite3_close_v2(handle_);
}

void SQLiteDatabase::execute(const std::string& script) {
  ++statementsRun_;
  char* error = nullptr;
  const int result = sqlite3_exec(handle_, script.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  std::string message = error != nullptr ? std::string(error) : connectionMessage();
  sqlite3_free(error);
  throw failure(std::move(message), connectionCode());
}

SQLiteDatabase::Statement SQLiteDatabase::prepare(std::string_view sql) {
  ++statementsRun_;
  return compiled(sql);
}

SQLiteDatabase::Statement SQLiteDatabase::compiled(std::string_view sql) {
  const std::string text(sql);
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(handle_, text.c_str(), -1, &raw, nullptr);
  if (result != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    throw failure(connectionMessage() + " in: " + text, connectionCode());
  }
  return Statement(*this, raw, /*cached=*/false);
}

void SQLiteDatabase::run(std::string_view sql, const Values& values) {
  const Statement statement = prepared(sql, values);
  const int result = sqlite3_step(statement.statement_);
  if (result != SQLITE_ROW && result != SQLITE_DONE) failStep(result);
}

std::optional<std::int64_t> SQLiteDatabase::scalarInt(std::string_view sql, const Values& values) {
  const Statement statement = prepared(sql, values);
  const int result = sqlite3_step(statement.statement_);
  if (result == SQLITE_ROW) return sqlite3_column_int64(statement.statement_, 0);
  if (result == SQLITE_DONE) return std::nullopt;
  failStep(result);
}

void SQLiteDatabase::query(std::string_view sql, const Values& values, const RowHandler& handler) {
  const Statement statement = prepared(sql, values);
  const Row row(statement.statement_);
  while (true) {
    const int result = sqlite3_step(statement.statement_);
    if (result == SQLITE_DONE) return;
    if (result != SQLITE_ROW) failStep(result);
    if (!handler(statement)) return;
  }
}

SQLiteDatabase::Interruption::Interruption(SQLiteDatabase& database, std::stop_token stop)
    : Interruption(database, stop.stop_possible()
                                 ? std::function<bool()>([stop] { return stop.stop_requested(); })
                                 : std::function<bool()>()) {}

SQLiteDatabase::Interruption::Interruption(SQLiteDatabase& database,
                                           std::function<bool()> shouldStop)
    : database_(database), shouldStop_(std::move(shouldStop)) {
  if (shouldStop_) {
    sqlite3_progress_handler(database_.handle_, kStepsBetweenStopChecks, stopRequested,
                             &shouldStop_);
  }
}

SQLiteDatabase::Interruption::~Interruption() {
  if (shouldStop_) sqlite3_progress_handler(database_.handle_, 0, nullptr, nullptr);
}

std::int64_t SQLiteDatabase::lastInsertRowID() const { return sqlite3_last_insert_rowid(handle_); }

int SQLiteDatabase::changes() const { return sqlite3_changes(handle_); }

void SQLiteDatabase::useWriteAheadLog() { execute("PRAGMA journal_mode=WAL;"); }

void SQLiteDatabase::setCheckpointOnClose(bool checkpoint) {
  const int noCheckpoint = checkpoint ? 0 : 1;
  const int result =
      sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, noCheckpoint, nullptr);
  if (result != SQLITE_OK) throw failure(connectionMessage(), result & kPrimaryCodeMask);
}

void SQLiteDatabase::setBusyTimeout(int busyTimeoutMs) {
  sqlite3_busy_timeout(handle_, busyTimeoutMs);
}

void SQLiteDatabase::defineTextFunction(const char* name, TextFunction function) {
  const auto call = [](sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
      sqlite3_result_null(context);
      return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    const auto map = reinterpret_cast<TextFunction>(sqlite3_user_data(context));
    const std::string result = map(std::string_view(bytes == nullptr ? "" : bytes, length));
    sqlite3_result_text64(context, result.data(), result.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  };
  const int result = sqlite3_create_function_v2(
      handle_, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
      reinterpret_cast<void*>(function), call, nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) throw failure(connectionMessage(), connectionCode());
}

void SQLiteDatabase::limitValueLength(int bytes) {
  sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, bytes);
}

bool SQLiteDatabase::isReadOnly() const { return sqlite3_db_readonly(handle_, "main") == 1; }

bool SQLiteDatabase::inTransaction() const { return sqlite3_get_autocommit(handle_) == 0; }

// Run, query and scalarInt ignore the binding results on purpose: values beyond the
// statement's parameters are dropped, and parameters left without a value stay NULL.
SQLiteDatabase::Statement SQLiteDatabase::prepared(std::string_view sql, const Values& values) {
  ++statementsRun_;
  if (const auto cached = statements_.find(sql); cached != statements_.end()) {
    sqlite3_reset(cached->second);
    sqlite3_clear_bindings(cached->second);
    Statement statement(*this, cached->second, /*cached=*/true);
    bind(statement.statement_, values, TextEnd::firstNul);
    return statement;
  }
  Statement statement = compiled(sql);
  if (statements_.size() < kStatementCacheLimit) {
    statements_.emplace(std::string(sql), statement.statement_);
    statement.cached_ = true;
  }
  bind(statement.statement_, values, TextEnd::firstNul);
  return statement;
}

int SQLiteDatabase::bind(sqlite3_stmt* statement, const Values& values, TextEnd textEnd) {
  int firstFailure = SQLITE_OK;
  int index = 1;
  for (const Value& value : values) {
    const int result = std::visit(
        [&](const auto& content) {
          using Type = std::decay_t<decltype(content)>;
          if constexpr (std::is_same_v<Type, std::string>) {
            return textEnd == TextEnd::firstNul
                       ? sqlite3_bind_text(statement, index, content.c_str(), -1,
                                           SQLITE_TRANSIENT)
                       : sqlite3_bind_text64(statement, index, content.data(), content.size(),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
          } else if constexpr (std::is_same_v<Type, std::int64_t>) {
            return sqlite3_bind_int64(statement, index, content);
          } else if constexpr (std::is_same_v<Type, double>) {
            return sqlite3_bind_double(statement, index, content);
          } else {
            return sqlite3_bind_null(statement, index);
          }
        },
        value.content());
    if (firstFailure == SQLITE_OK) firstFailure = result;
    ++index;
  }
  return firstFailure;
}

void SQLiteDatabase::failStep(int result) {
  throw failure(handle_ != nullptr ? connectionMessage() : kGenericMessage,
                result & kPrimaryCodeMask);
}

SQLiteDatabase::Failure SQLiteDatabase::failure(std::string message, int code) {
  Failure failure(std::move(message), code);
  if (!damage_ && isDamage(code)) damage_ = failure;
  if ((code & kPrimaryCodeMask) == SQLITE_FULL && handle_ != nullptr) {
    const char* file = sqlite3_db_filename(handle_, "main");
    if (file != nullptr && *file != '\0') FullDisk::met(file);  // not for a database in memory
  }
  return failure;
}

std::string SQLiteDatabase::connectionMessage() const {
  if (handle_ == nullptr) return kGenericMessage;
  const char* message = sqlite3_errmsg(handle_);
  return message != nullptr ? message : kGenericMessage;
}

int SQLiteDatabase::connectionCode() const {
  return handle_ != nullptr ? sqlite3_errcode(handle_) & kPrimaryCodeMask : 0;
}

}  // namespace mivora
