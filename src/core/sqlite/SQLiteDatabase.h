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

#include "core/runtime/Date.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mivora {

// One connection to a SQLite database file, the only way the local stores reach SQLite.
// It runs scripts, prepares and caches statements by their exact SQL text, binds values,
// steps statements and turns every SQLite failure into one `Failure`. It knows no schema.
//
// Not thread-safe: the connection is opened without SQLite's own mutex, so its owner (a
// serialised store) must run one operation at a time. Between connections SQLite's file
// locks and a busy timeout (two seconds unless the owner asks for longer) arbitrate.
class SQLiteDatabase {
 public:
  // Every failure of the layer: SQLite's message (or one of the fixed texts "SQLite error",
  // "cannot open <path>", "<message> in: <sql>") and SQLite's primary result code, 0 when
  // there was no connection to ask. A failed file operation around a database (its folder,
  // its files' modes, setting it aside) is told with the result code SQLite would give.
  class Failure : public std::exception {
   public:
    Failure(std::string message, int code) : message(std::move(message)), code(code) {}
    const char* what() const noexcept override { return message.c_str(); }
    // The message without a statement it may quote, and the code: what a failure log may
    // keep ("database disk image is malformed (SQLite code 11)").
    std::string reason() const;

    std::string message;
    int code;
  };

  // SQLite's primary result codes that callers name.
  static constexpr int kPermissionDenied = 3;
  static constexpr int kBusy = 5;
  static constexpr int kLocked = 6;
  static constexpr int kReadOnly = 8;
  static constexpr int kInterrupted = 9;
  static constexpr int kCorrupt = 11;
  static constexpr int kCannotOpen = 14;
  static constexpr int kNotADatabase = 26;

  // Whether SQLite's result code, primary or extended, says the file is damaged (corrupt, or
  // not a database).
  static bool isDamage(int resultCode);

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
    Value(const std::optional<std::int64_t>& integer) {
      if (integer)
        content_ = *integer;
      else
        content_ = nullptr;
    }
    // Seconds since 1970, as the stores keep dates.
    Value(Date date) : content_(secondsSince1970(date)) {}

    using Content = std::variant<std::string, std::int64_t, double, std::nullptr_t>;
    const Content& content() const { return content_; }
    friend bool operator==(const Value&, const Value&) = default;

   private:
    Content content_;
  };

  using Values = std::vector<Value>;

  // The current result row of a running `query` (valid only inside the row handler) or of a
  // `Statement` that stepped to a row. Columns are numbered from 0.
  class Row {
   public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
    std::int64_t int64(int column) const;
    double real(int column) const;
    // The column's UTF-8 text; absent when the column is NULL.
    std::optional<std::string> string(int column) const;
    bool isNull(int column) const;

    // The same readers under the names the records store reads its rows by.
    std::string text(int column) const { return string(column).value_or(std::string()); }
    std::optional<std::string> optionalText(int column) const { return string(column); }
    std::int64_t integer(int column) const { return int64(column); }
    std::optional<std::int64_t> optionalInteger(int column) const;
    // A date kept as seconds since 1970.
    Date date(int column) const { return dateFromSecondsSince1970(real(column)); }

   protected:
    sqlite3_stmt* statement_;
  };

  // A prepared statement its caller steps itself, row by row. Parameters are bound from the
  // first on; every SQLite failure, binding included, is thrown as a `Failure`. Bound text is
  // kept whole, embedded NUL characters included. On its end the statement is reset when it
  // is the connection's cached statement for its text, else finalized, so a failed statement
  // never stays half-used.
  class Statement : public Row {
   public:
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    template <class... Bound>
    Statement& bind(const Bound&... values) {
      bindWhole(Values{Value(values)...});
      return *this;
    }
    // Binds a list made at run time, from the first parameter on.
    Statement& bindValues(const Values& values) {
      bindWhole(values);
      return *this;
    }
    // Binds the text at `parameter` without copying it: SQLite reads it where it is, so it must
    // stay unchanged until the statement has run. For large texts (a copied file).
    Statement& bindBorrowedText(int parameter, std::string_view text);
    // True while a row is ready; false once the statement has run to its end.
    bool step();
    // Runs a statement to its end, ignoring its rows.
    void run();
    // Makes the statement ready to run again with new parameters.
    void reset();

   private:
    friend class SQLiteDatabase;
    Statement(SQLiteDatabase& owner, sqlite3_stmt* statement, bool cached)
        : Row(statement), owner_(&owner), cached_(cached) {}
    void bindWhole(const Values& values);
    void check(int result) const;

    SQLiteDatabase* owner_;
    bool cached_;
  };

  // Returns false to stop reading rows.
  using RowHandler = std::function<bool(const Row&)>;

  // At most this many statements stay prepared; texts beyond it are prepared per call.
  static constexpr std::size_t kStatementCacheLimit = 256;
  static constexpr int kBusyTimeoutMs = 2000;

  enum class Access { readWrite, readOnly };

  // Opens (creating when missing) the file read-write, or a private in-memory database for
  // ":memory:"; or, read-only, an existing file without creating it. Waits up to
  // `busyTimeoutMs` for another connection's lock. Throws `Failure`; a folder that does not
  // exist is not created.
  explicit SQLiteDatabase(const std::string& path, Access access = Access::readWrite,
                          int busyTimeoutMs = kBusyTimeoutMs);
  // Opens an existing file for reading only, as it stands (no file is created). While the file
  // has a write-ahead log beside it, its writer's latest commits are read through the log; a
  // file without one is opened as immutable, so no lock is taken and nothing is created beside
  // it. Every change is refused. Throws `Failure`.
  static std::unique_ptr<SQLiteDatabase> openReadOnly(const std::filesystem::path& file);
  // Opens another program's database for reading only, waiting at most `busyTimeoutMs` for
  // its locks. `immutable` promises SQLite the file does not change while open, so it takes no
  // lock at all and ignores a write-ahead log: a fallback for a file its owner keeps locked.
  // Throws `Failure`.
  static std::unique_ptr<SQLiteDatabase> openForeignReadOnly(const std::filesystem::path& file,
                                                             bool immutable, int busyTimeoutMs);
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;
  // Finalizes every cached statement, then closes the connection (once the last `Statement`
  // still held is finalized).
  ~SQLiteDatabase();

  // Runs a script of any number of ";"-separated statements, without parameters or rows.
  void execute(const std::string& script);
  // A statement for its caller to bind and step; prepared anew, not taken from the cache.
  Statement prepare(std::string_view sql);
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

  // Switches the file to write-ahead logging, so readers and the writer do not block each
  // other; the setting stays with the file.
  void useWriteAheadLog();
  // Whether closing the connection folds the write-ahead log into the file (the default).
  // Turned off while a file is not yet known to be the store's own. Throws `Failure`.
  void setCheckpointOnClose(bool checkpoint);
  // How long a statement that meets another connection's lock waits for it from now on.
  void setBusyTimeout(int busyTimeoutMs);
  // No text or blob longer than `bytes` is read or made by this connection.
  void limitValueLength(int bytes);
  // A text-to-text function of the connection's statements, such as a folding that SQLite's
  // own lower() cannot do: deterministic, one argument read as UTF-8 text, NULL for NULL.
  // Throws `Failure`.
  using TextFunction = std::string (*)(std::string_view);
  void defineTextFunction(const char* name, TextFunction function);
  // Whether the main database refuses writes (its file cannot be written).
  bool isReadOnly() const;
  // False outside a transaction, and once SQLite has rolled one back by itself (after an
  // I/O or full-disk error).
  bool inTransaction() const;

  // BEGIN IMMEDIATE on construction; rolled back on destruction unless committed or already
  // ended by SQLite. A failed rollback is not reported: the failure that caused it is.
  class Transaction {
   public:
    explicit Transaction(SQLiteDatabase& database);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

   private:
    SQLiteDatabase& database_;
    bool open_ = true;
  };

  // While it lives, the connection's reads see one state of the file within one deferred
  // transaction, so that many small look-ups take and let go of the file's read lock once, not
  // once each. Ended by a rollback (it is for reading; nothing is committed) on destruction; a
  // failure to end it is not reported. Nothing at all when the connection is already in a
  // transaction.
  class ReadTransaction {
   public:
    explicit ReadTransaction(SQLiteDatabase& database);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

   private:
    SQLiteDatabase& database_;
    bool began_ = false;
  };

  // Runs the body inside one immediate transaction: committed when the body returns, rolled
  // back when the body or the commit throws, and the original failure thrown again.
  template <class Body>
  void transaction(Body&& body) {
    Transaction running(*this);
    body();
    running.commit();
  }

  // While it lives, a statement of this connection stops with an interrupted `Failure` (code 9)
  // soon after `stop` is requested: a search that was replaced does not run to its end. One at
  // a time per connection, made by the connection's owner around its own statements.
  class Interruption {
   public:
    Interruption(SQLiteDatabase& database, std::stop_token stop);
    // The same for a test of the caller's own (a deadline, a cancelled search); it is called
    // on the statement's thread every few thousand steps, so it must be cheap.
    Interruption(SQLiteDatabase& database, std::function<bool()> shouldStop);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

   private:
    SQLiteDatabase& database_;
    std::function<bool()> shouldStop_;
  };

  // How many statements the cache holds (at most `kStatementCacheLimit`).
  std::size_t cachedStatementCount() const { return statements_.size(); }
  // How many statements and scripts the connection was given to run since it opened (each
  // `query`, `scalarInt`, `run`, `prepare` and `execute` counts one): the work its owner's
  // operations asked of SQLite, counted.
  std::uint64_t statementsRun() const { return statementsRun_; }

  // True once a statement or script of this connection failed because the file is damaged
  // (corrupt, or not a database), whoever caught the failure.
  bool foundDamage() const { return damage_.has_value(); }
  // The first such failure; absent while none has been.
  const std::optional<Failure>& damage() const { return damage_; }

 private:
  // Where a bound text ends: at its first NUL character (as SQLite reads a C string) or at
  // its full length.
  enum class TextEnd { firstNul, fullLength };

  SQLiteDatabase(const std::string& name, int flags, int busyTimeoutMs);

  Statement prepared(std::string_view sql, const Values& values);
  Statement compiled(std::string_view sql);
  // Binds the values from the first parameter on; returns the first result that was not OK.
  static int bind(sqlite3_stmt* statement, const Values& values, TextEnd textEnd);
  [[noreturn]] void failStep(int result);
  // The failure to throw, noted first when it says the file is damaged.
  Failure failure(std::string message, int code);
  std::string connectionMessage() const;
  int connectionCode() const;

  sqlite3* handle_ = nullptr;
  std::optional<Failure> damage_;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
  std::uint64_t statementsRun_ = 0;
};

}  // namespace mivora
