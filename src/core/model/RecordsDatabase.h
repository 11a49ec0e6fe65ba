#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/runtime/Date.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mivora {

// The SQLite database behind MivoraDataStore: one file holding the four record tables under
// schema 1.0.0, or an in-memory database. Not thread-safe; the data store serialises all use.
class RecordsDatabase {
 public:
  // A failed SQLite call or file operation, with its description.
  class Error : public std::runtime_error {
   public:
    Error(int code, const std::string& description, bool unreadableStore = false);
    int code() const { return code_; }
    // The file is damaged, is not a database, or holds another schema.
    bool unreadableStore() const { return unreadableStore_; }

   private:
    int code_;
    bool unreadableStore_;
  };

  // One prepared statement. Parameters are numbered from 1, columns from 0.
  class Statement {
   public:
    Statement(RecordsDatabase& owner, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    template <class... Values>
    Statement& bind(const Values&... values) {
      int index = 0;
      (bindOne(++index, values), ...);
      return *this;
    }
    // True while a row is ready; false once the statement has run to its end.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again with new parameters.
    void reset();

    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    Date date(int column) const;

   private:
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const char* value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const std::optional<std::string>& value);
    void bindOne(int index, std::int64_t value);
    void bindOne(int index, const std::optional<std::int64_t>& value);
    void bindOne(int index, Date value);
    void check(int resultCode) const;
    [[noreturn]] void fail(int resultCode) const;

    RecordsDatabase& owner_;
    sqlite3_stmt* statement_ = nullptr;
  };

  // BEGIN IMMEDIATE … COMMIT; rolled back unless committed.
  class Transaction {
   public:
    explicit Transaction(RecordsDatabase& database);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

   private:
    RecordsDatabase& database_;
    bool open_ = true;
  };

  // Opens the database in `file`, creating it and its folder when missing: folder 0700,
  // the database and its -wal and -shm files 0600, WAL journal. A file that is unreadable
  // (damaged, not a database, another schema) is moved aside with its -wal and -shm files
  // under a ".corrupt-<time>" suffix, and a fresh database is made in its place. Throws
  // `Error` for every other failure.
  static std::unique_ptr<RecordsDatabase> openFile(const std::filesystem::path& file);
  static std::unique_ptr<RecordsDatabase> openInMemory();
  // Closes the connection to `file`, which a statement found damaged, without changing the
  // file, moves the file aside with its -wal and -shm files as `openFile` does, and opens a
  // fresh database in its place. Throws `Error` when moving or opening fails.
  static std::unique_ptr<RecordsDatabase> replaceDamaged(std::unique_ptr<RecordsDatabase> damaged,
                                                         const std::filesystem::path& file);

  RecordsDatabase(const RecordsDatabase&) = delete;
  RecordsDatabase& operator=(const RecordsDatabase&) = delete;
  ~RecordsDatabase();

  Statement prepare(std::string_view sql) { return Statement(*this, sql); }
  // False once SQLite has rolled a transaction back by itself (after an I/O or full-disk error).
  bool inTransaction() const;
  // The first failure of a statement that found the file damaged (corrupt, or not a database),
  // whoever caught it; absent while none has.
  const std::optional<Error>& damage() const { return damage_; }

 private:
  explicit RecordsDatabase(sqlite3* database) : database_(database) {}
  static std::unique_ptr<RecordsDatabase> openConnection(const std::string& location);
  static std::unique_ptr<RecordsDatabase> openChecked(const std::filesystem::path& file);
  static void reportMovedAside(const std::filesystem::path& file,
                               const std::filesystem::path& movedTo, const Error& reason);
  // The error of a failed call, noted first when it says the file is damaged.
  Error failure(int resultCode);
  void execute(const char* sql);
  void setCheckpointOnClose(bool checkpoint);
  void prepareSchema();
  void verifySchema();

  sqlite3* database_;
  std::optional<Error> damage_;
};

}  // namespace mivora
