#include "core/sqlite/SQLiteDatabase.h"

#include <sqlite3.h>

#include <utility>

#include "core/sqlite/DamageRecovery.h"

namespace mivora {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
// Virtual machine steps between two looks at a stop request: well under a millisecond.
constexpr int kStepsBetweenStopChecks = 1000;

int stopRequested(void* stop) {
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}
constexpr int kReadOnlyUriFlags = kReadOnlyFlags | SQLITE_OPEN_URI;
constexpr int kPrimaryCodeMask = 0xff;
constexpr const char* kGenericMessage = "SQLite error";

// A "file:" URI naming the path: the characters a URI gives meaning to are escaped, so the
// path is never read as parameters.
std::string fileUri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(file).lexically_normal().string()) {
    if (c == '%' || c == '?' || c == '#') {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  // "file://" would begin an authority.
  if (uri.starts_with("file://")) uri.insert(5, "//");
  return uri;
}

}  // namespace

// A statement ready to step for one call. On every path out of the call it is either reset
// (when it is the cache's statement for its text) or finalized (when it was prepared for
// this call only), so a failed statement never stays half-used.
class SQLiteDatabase::PreparedStatement {
 public:
  PreparedStatement(sqlite3_stmt* statement, bool cached)
      : statement_(statement), cached_(cached) {}
  PreparedStatement(PreparedStatement&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)), cached_(other.cached_) {}
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;
  PreparedStatement& operator=(PreparedStatement&&) = delete;
  ~PreparedStatement() {
    if (statement_ == nullptr) return;
    if (cached_)
      sqlite3_reset(statement_);
    else
      sqlite3_finalize(statement_);
  }

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
  bool cached_;
};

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

SQLiteDatabase::SQLiteDatabase(const std::string& path, Access access)
    : SQLiteDatabase(path, access == Access::readOnly ? kReadOnlyFlags : kOpenFlags) {}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openReadOnly(const std::filesystem::path& file) {
  std::error_code missing;
  const bool hasLog = std::filesystem::is_regular_file(file.string() + "-wal", missing);
  const std::string uri = fileUri(file) + (hasLog ? "?mode=ro" : "?mode=ro&immutable=1");
  return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(uri, kReadOnlyUriFlags));
}

SQLiteDatabase::SQLiteDatabase(const std::string& path, int flags) {
  const int result = sqlite3_open_v2(path.c_str(), &handle_, flags, nullptr);
  if (result != SQLITE_OK) {
    Failure failure = handle_ != nullptr ? Failure(sqlite3_errmsg(handle_),
                                                   sqlite3_errcode(handle_) & kPrimaryCodeMask)
                                         : Failure("cannot open " + path, 0);
    sqlite3_close(handle_);
    handle_ = nullptr;
    throw failure;
  }
  sqlite3_busy_timeout(handle_, kBusyTimeoutMs);
}

SQLiteDatabase::~SQLiteDatabase() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(handle_);
}

void SQLiteDatabase::execute(const std::string& script) {
  char* error = nullptr;
  const int result = sqlite3_exec(handle_, script.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  std::string message = error != nullptr ? std::string(error) : connectionMessage();
  sqlite3_free(error);
  throw failure(std::move(message), connectionCode());
}

void SQLiteDatabase::run(std::string_view sql, const Values& values) {
  const PreparedStatement statement = prepared(sql, values);
  const int result = sqlite3_step(statement.get());
  if (result != SQLITE_ROW && result != SQLITE_DONE) failStep(result);
}

std::optional<std::int64_t> SQLiteDatabase::scalarInt(std::string_view sql, const Values& values) {
  const PreparedStatement statement = prepared(sql, values);
  const int result = sqlite3_step(statement.get());
  if (result == SQLITE_ROW) return sqlite3_column_int64(statement.get(), 0);
  if (result == SQLITE_DONE) return std::nullopt;
  failStep(result);
}

void SQLiteDatabase::query(std::string_view sql, const Values& values, const RowHandler& handler) {
  const PreparedStatement statement = prepared(sql, values);
  const Row row(statement.get());
  while (true) {
    const int result = sqlite3_step(statement.get());
    if (result == SQLITE_DONE) return;
    if (result != SQLITE_ROW) failStep(result);
    if (!handler(row)) return;
  }
}

SQLiteDatabase::Interruption::Interruption(SQLiteDatabase& database, std::stop_token stop)
    : database_(database), stop_(std::move(stop)) {
  if (stop_.stop_possible()) {
    sqlite3_progress_handler(database_.handle_, kStepsBetweenStopChecks, stopRequested, &stop_);
  }
}

SQLiteDatabase::Interruption::~Interruption() {
  if (stop_.stop_possible()) sqlite3_progress_handler(database_.handle_, 0, nullptr, nullptr);
}

std::int64_t SQLiteDatabase::lastInsertRowID() const { return sqlite3_last_insert_rowid(handle_); }

int SQLiteDatabase::changes() const { return sqlite3_changes(handle_); }

SQLiteDatabase::PreparedStatement SQLiteDatabase::prepared(std::string_view sql,
                                                           const Values& values) {
  if (const auto cached = statements_.find(sql); cached != statements_.end()) {
    sqlite3_reset(cached->second);
    sqlite3_clear_bindings(cached->second);
    PreparedStatement statement(cached->second, /*cached=*/true);
    bind(statement.get(), values);
    return statement;
  }
  // Prepared from an owned copy: the text must end where the SQL ends, as with length -1.
  const std::string text(sql);
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(handle_, text.c_str(), -1, &raw, nullptr);
  if (result != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    const std::string message = handle_ != nullptr ? connectionMessage() : kGenericMessage;
    throw failure(message + " in: " + text, connectionCode());
  }
  const bool cacheable = statements_.size() < kStatementCacheLimit;
  if (cacheable) statements_.emplace(text, raw);
  PreparedStatement statement(raw, cacheable);
  bind(statement.get(), values);
  return statement;
}

// Binding results are ignored on purpose: values beyond the statement's parameters are
// dropped, and parameters left without a value stay NULL.
void SQLiteDatabase::bind(sqlite3_stmt* statement, const Values& values) {
  int index = 1;
  for (const Value& value : values) {
    std::visit(
        [&](const auto& content) {
          using Type = std::decay_t<decltype(content)>;
          if constexpr (std::is_same_v<Type, std::string>) {
            sqlite3_bind_text(statement, index, content.c_str(), -1, SQLITE_TRANSIENT);
          } else if constexpr (std::is_same_v<Type, std::int64_t>) {
            sqlite3_bind_int64(statement, index, content);
          } else if constexpr (std::is_same_v<Type, double>) {
            sqlite3_bind_double(statement, index, content);
          } else {
            sqlite3_bind_null(statement, index);
          }
        },
        value.content());
    ++index;
  }
}

void SQLiteDatabase::failStep(int result) {
  throw failure(handle_ != nullptr ? connectionMessage() : kGenericMessage,
                result & kPrimaryCodeMask);
}

SQLiteDatabase::Failure SQLiteDatabase::failure(std::string message, int code) {
  if (DamageRecovery::isDamage(code)) foundDamage_ = true;
  return Failure(std::move(message), code);
}

std::string SQLiteDatabase::connectionMessage() const {
  if (handle_ == nullptr) return kGenericMessage;
  const char* message = sqlite3_errmsg(handle_);
  return message != nullptr ? message : kGenericMessage;
}

int SQLiteDatabase::connectionCode() const {
  return handle_ != nullptr ? sqlite3_errcode(handle_) & kPrimaryCodeMask : 0;
}

void SQLiteDatabase::rollbackQuietly() {
  try {
    execute("ROLLBACK");
  } catch (const Failure&) {
    // The failure that caused the rollback is the one worth reporting.
  }
}

}  // namespace mivora
