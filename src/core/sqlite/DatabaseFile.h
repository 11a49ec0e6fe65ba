#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/sqlite/SQLiteDatabase.h"

namespace mivora {

// The files of a local store's SQLite database: the one place that makes their folder private
// (mode 0700) and the database file and its "-wal" and "-shm" files private (mode 0600), and
// the opening with the recovery the file index and the activity timeline share: missing
// folders are made, a file SQLite calls corrupt or not a database is deleted with its "-wal"
// and "-shm" files once and made anew at once, other failures are retried after a pause, and
// an opened file and its companions get mode 0600 while the database file alone is marked as
// excluded from backups. What a store does with the folder's mode after a successful opening,
// and its schema, are its own.
class DatabaseFile {
 public:
  // Waits between opening attempts; tests replace it so they need not sleep.
  using Pause = std::function<void(std::chrono::milliseconds)>;
  // Makes a fresh connection usable (pragmas, schema); throws `SQLiteDatabase::Failure`.
  using Preparation = std::function<void(SQLiteDatabase&)>;

  static constexpr int kOpeningAttempts = 3;
  static constexpr std::chrono::milliseconds kRetryPause{250};
  // The endings of the database file and of the files SQLite keeps beside it.
  static constexpr std::array<std::string_view, 3> kFileSuffixes = {"", "-wal", "-shm"};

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
  // Moves the database file and its "-wal" and "-shm" files to one new name, the file's name
  // with ".corrupt-<UTC time>" appended (and "-2", "-3", … while that name is taken), so
  // SQLite would still open them together; nothing is deleted. Returns the new name of the
  // database file. Throws `SQLiteDatabase::Failure` (code `kCannotOpen`) when a file cannot be
  // moved. No connection to the file may be open any more.
  static std::filesystem::path moveAside(const std::filesystem::path& file);
  // The pause of the real program.
  static void sleepFor(std::chrono::milliseconds duration);

  // Creates the folder and its missing ancestors with mode 0700 and gives the folder itself
  // mode 0700 even when it existed. Returns the failure (code `kCannotOpen`) when the folder
  // is not there or not private afterwards.
  static std::optional<SQLiteDatabase::Failure> makePrivateFolder(
      const std::filesystem::path& folder);
  // Gives the database file and those of its "-wal" and "-shm" files that exist mode 0600
  // (SQLite gives new companions the mode of the database file). Tries every file and
  // returns the first failure (code `kPermissionDenied`).
  static std::optional<SQLiteDatabase::Failure> restrictFiles(const std::filesystem::path& file);
  // The file's name with `suffix` appended, such as its "-wal" companion.
  static std::filesystem::path withSuffix(const std::filesystem::path& file,
                                          std::string_view suffix);
};

}  // namespace mivora
