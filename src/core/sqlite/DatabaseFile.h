#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "core/sqlite/SQLiteDatabase.h"

namespace mivora {

// Opening a local store's SQLite file with the recovery both stores share: missing folders
// are made (mode 0700), a file SQLite calls corrupt or not a database is deleted with its
// "-wal" and "-shm" files once and made anew at once, other failures are retried after a
// pause, and an opened file and its companions get mode 0600 while the database file alone
// is marked as excluded from backups. What a store does with the folder's mode after a
// successful opening, and its schema, are its own.
class DatabaseFile {
 public:
  // Waits between opening attempts; tests replace it so they need not sleep.
  using Pause = std::function<void(std::chrono::milliseconds)>;
  // Makes a fresh connection usable (pragmas, schema); throws `SQLiteDatabase::Failure`.
  using Preparation = std::function<void(SQLiteDatabase&)>;

  static constexpr int kOpeningAttempts = 3;
  static constexpr std::chrono::milliseconds kRetryPause{250};

  // The prepared connection to `file`, or nullptr after `kOpeningAttempts` failed attempts
  // (having paused after each failure that was not a first damaged file).
  static std::unique_ptr<SQLiteDatabase> open(const std::filesystem::path& file,
                                              const Preparation& prepare, const Pause& pause);
  // A prepared private in-memory database. A store cannot work without one, so a failure is
  // fatal, named after `storeName`.
  static std::unique_ptr<SQLiteDatabase> openInMemory(const Preparation& prepare,
                                                      std::string_view storeName);
  // Deletes the database file and its "-wal" and "-shm" files, ignoring failures (a missing
  // file is normal). No connection to the file may be open any more.
  static void remove(const std::filesystem::path& file);
  // The pause of the real program.
  static void sleepFor(std::chrono::milliseconds duration);
};

}  // namespace mivora
