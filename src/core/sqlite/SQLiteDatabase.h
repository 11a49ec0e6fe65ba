#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mivora {

// One connection to a SQLite database file, the only way the local stores reach SQLite.
// It runs scripts, prepares and caches statements by their exact SQL text, binds values,
// steps statements and turns every SQLite failure into one `Failure`. It knows no schema.
//
// Not thread-safe: the connection is opened without SQLite's own mutex, so its owner (a
// serialised store) must run one operation at a time. Between connections SQLite's file
// locks and a two-second busy timeout arbitrate.
class SQLiteDatabase {
 public:
  // Every failure of the layer: SQLite's message (or one of the fixed texts "SQLite error",
  // "cannot open <path>", "<message> in: <sql>") and SQLite's primary result code, 0 when
  // there was no connection to ask.
  class Failure : public std::exception {
   public:
    Failure(std::string message, int code) : message(std::move(message)), code(code) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    int code;
  };

  // One parameter value: text, a 64-bit integer, a 64-bit real, or NULL. Booleans bind as
  // 1 or 0, absent optional texts as NULL.
  class Value {
   public:
    Value(std::nullptr_t = nullptr) : content_(nullptr) {}
    Value(std::string text) : content_(std::move(text)) {}
    Value(std::string_view text) : content_(std::string(text)) {}
    Value(const char* text) : content_(std::string(text)) {}
    template <std::integral Integer>
    Value(Integer integer) : content_(static_cast<std::int64_t>(integer)) {}
    Value(double real) : content_(real) {}
    Value(const std::optional<std::string>& text) {
      if (text)
        content_ = *text;
      else
        content_ = nullptr;
    }

    using Content = std::variant<std::string, std::int64_t, double, std::nullptr_t>;
    const Content& content() const { return content_; }
    friend bool operator==(const Value&, const Value&) = default;

   private:
    Content content_;
  };

  using Values = std::vector<Value>;

  // The current result row of a running `query`; valid only inside the row handler.
  // Columns are numbered from 0.
  class Row {
   public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
    std::int64_t int64(int column) const;
    double real(int column) const;
    // The column's UTF-8 text; absent when the column is NULL.
    std::optional<std::string> string(int column) const;
    bool isNull(int column) const;

   private:
    sqlite3_stmt* statement_;
  };

  // Returns false to stop reading rows.
  using RowHandler = std::function<bool(const Row&)>;

  // At most this many statements stay prepared; texts beyond it are prepared per call.
  static constexpr std::size_t kStatementCacheLimit = 256;
  static constexpr int kBusyTimeoutMs = 2000;

  enum class Access { readWrite, readOnly };

  // Opens (creating when missing) the file read-write, or a private in-memory database for
  // ":memory:"; or, read-only, an existing file without creating it. Throws `Failure`; a
  // folder that does not exist is not created.
  explicit SQLiteDatabase(const std::string& path, Access access = Access::readWrite);
  // Opens an existing file for reading only, as it stands (no file is created). While the file
  // has a write-ahead log beside it, its writer's latest commits are read through the log; a
  // file without one is opened as immutable, so no lock is taken and nothing is created beside
  // it. Every change is refused. Throws `Failure`.
  static std::unique_ptr<SQLiteDatabase> openReadOnly(const std::filesystem::path& file);
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;
  // Finalizes every cached statement, then closes the connection.
  ~SQLiteDatabase();

  // Runs a script of any number of ";"-separated statements, without parameters or rows.
  void execute(const std::string& script);
  // Steps the statement once; a statement that yields a row also succeeds.
  void run(std::string_view sql, const Values& values = {});
  // The first column of the first row as an integer (0 for NULL); absent without a row.
  std::optional<std::int64_t> scalarInt(std::string_view sql, const Values& values = {});
  // Steps until the end or until the handler returns false. Rows handed to the handler
  // before a failure stay with the caller; a failure thrown by the handler passes through.
  void query(std::string_view sql, const Values& values, const RowHandler& handler);

  std::int64_t lastInsertRowID() const;
  // Rows changed by the most recent insert, update or delete (not counting triggers).
  int changes() const;

  // Runs the body inside one immediate transaction: committed when the body returns, rolled
  // back when the body or the commit throws, and the original failure thrown again.
  template <class Body>
  void transaction(Body&& body) {
    execute("BEGIN IMMEDIATE");
    try {
      body();
      execute("COMMIT");
    } catch (...) {
      rollbackQuietly();
      throw;
    }
  }

  // While it lives, a statement of this connection stops with an interrupted `Failure` (code 9)
  // soon after `stop` is requested: a search that was replaced does not run to its end. One at
  // a time per connection, made by the connection's owner around its own statements.
  class Interruption {
   public:
    Interruption(SQLiteDatabase& database, std::stop_token stop);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

   private:
    SQLiteDatabase& database_;
    std::stop_token stop_;
  };

  // How many statements the cache holds (at most `kStatementCacheLimit`).
  std::size_t cachedStatementCount() const { return statements_.size(); }

  // True once a statement or script of this connection failed because the file is damaged
  // (corrupt, or not a database), whoever caught the failure.
  bool foundDamage() const { return foundDamage_; }

 private:
  class PreparedStatement;

  SQLiteDatabase(const std::string& name, int flags);

  PreparedStatement prepared(std::string_view sql, const Values& values);
  static void bind(sqlite3_stmt* statement, const Values& values);
  [[noreturn]] void failStep(int result);
  // The failure to throw, noted first when it says the file is damaged.
  Failure failure(std::string message, int code);
  std::string connectionMessage() const;
  int connectionCode() const;
  void rollbackQuietly();

  sqlite3* handle_ = nullptr;
  bool foundDamage_ = false;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace mivora
