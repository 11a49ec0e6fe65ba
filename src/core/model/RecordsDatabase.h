#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/sqlite/SQLiteDatabase.h"

namespace mivora {

// The SQLite database behind MivoraDataStore: one file holding the four kinds of records
// (the clipboard's in two tables: its entries, and the whole text of each copy) under schema
// 1.1.0, or an in-memory database. A store of schema 1.0.0 is upgraded when opened. Not
// thread-safe; the data store serialises all use.
//
// The store does not lie on the disk twice: pages that deletions free go back to the file
// system (incremental vacuum), and after large writes, and at exit, the write-ahead log is
// folded into the file and emptied.
class RecordsDatabase {
 public:
  // A failed SQLite call or file operation, with its description. A file that is damaged,
  // is not a database, or holds another schema fails with a code `SQLiteDatabase::isDamage`
  // accepts.
  using Error = SQLiteDatabase::Failure;
  // One prepared statement. Parameters are numbered from 1, columns from 0.
  using Statement = SQLiteDatabase::Statement;

  // BEGIN IMMEDIATE … COMMIT; rolled back unless committed.
  class Transaction : public SQLiteDatabase::Transaction {
   public:
    explicit Transaction(RecordsDatabase& database)
        : SQLiteDatabase::Transaction(*database.connection_) {}
  };

  // The log is emptied, and freed pages given back, once they reach this size: small writes
  // (a search recorded, a window seen) only let SQLite reuse the log.
  static constexpr std::uintmax_t kSettleBytes = std::uintmax_t{4} << 20;

  // Opens the database in `file`, creating it and its folder when missing: folder 0700,
  // the database and its -wal and -shm files 0600, WAL journal. A store made before freed
  // pages were given back (one upgraded from 1.0.0 among them) is rewritten once (VACUUM) to
  // give back what it holds free and from then on gives back as it goes; should that fail (a
  // full disk), the store opens as it is and the next opening tries again. A file that is
  // unreadable (damaged, not a database, another schema) is moved aside with its -wal and -shm
  // files under a ".corrupt-<time>" suffix, and a fresh database is made in its place. Another
  // process opening or closing the same file at the same moment is waited for. Throws `Error`
  // for every other failure.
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

  Statement prepare(std::string_view sql) { return connection_->prepare(sql); }
  // After a write: gives back the freed pages and empties the log once either has reached
  // `kSettleBytes`. Throws `Error`.
  void settle();
  // Folds the log into the file and empties it, whatever its size: before the program ends
  // without closing the store. Throws `Error`.
  void emptyLog();
  // False once SQLite has rolled a transaction back by itself (after an I/O or full-disk error).
  bool inTransaction() const { return connection_->inTransaction(); }
  // The first failure of a statement that found the file damaged (corrupt, or not a database),
  // whoever caught it; absent while none has.
  const std::optional<Error>& damage() const { return connection_->damage(); }

 private:
  RecordsDatabase(std::unique_ptr<SQLiteDatabase> connection,
                  std::optional<std::filesystem::path> file);
  // Waits at most `openingWait` for another connection's lock while it opens.
  static std::unique_ptr<RecordsDatabase> openChecked(
      const std::filesystem::path& file,
      std::chrono::milliseconds openingWait =
          std::chrono::milliseconds(SQLiteDatabase::kBusyTimeoutMs));
  static void reportMovedAside(const std::filesystem::path& file,
                               const std::filesystem::path& movedTo, const Error& reason);
  // Creates the tables of a new file, or upgrades a store of the version before; then checks
  // the file holds the tables and version this program reads, and throws `Error` otherwise.
  void prepareSchema();
  // Rewrites a store that does not give back freed pages into one that does; a failure is
  // reported and left for the next opening.
  void makeIncremental();
  std::uintmax_t logBytes() const;

  std::unique_ptr<SQLiteDatabase> connection_;
  const std::optional<std::filesystem::path> file_;  // absent in memory
};

}  // namespace mivora
