#pragma once

#include <algorithm>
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
// folders are made, a link, folder or anything else that is no regular file at the store's
// names is set aside, a file SQLite calls corrupt or not a database is deleted with its "-wal"
// and "-shm" files once and made anew at once, other failures are retried after a pause, and
// an opened file and its companions get mode 0600 while the database file alone is marked as
// excluded from backups. Each file set aside or deleted, and each opening that fails for good,
// is one line of the failure report, under the store's name; a line never holds the store's
// contents. What a store does with the folder's mode after a successful opening, and its
// schema, are its own. Modes are only ever changed through what was opened without following
// a link.
class DatabaseFile {
 public:
  // Waits between opening attempts; tests replace it so they need not sleep.
  using Pause = std::function<void(std::chrono::milliseconds)>;
  // Makes a fresh connection usable (pragmas, schema); throws `SQLiteDatabase::Failure`.
  using Preparation = std::function<void(SQLiteDatabase&)>;

  static constexpr int kOpeningAttempts = 3;
  static constexpr std::chrono::milliseconds kRetryPause{250};
  // How long an opening waits in all for another process that holds the file, by the clock
  // (the waits of SQLite's busy timeout inside each attempt included).
  static constexpr std::chrono::milliseconds kHeldPatience{30'000};
  // A wait for a held file longer than this is told (`tellHeld`).
  static constexpr std::chrono::milliseconds kTellHeldAfter{2'000};
  // The first pause after an opening found the file held, doubled after each until the last.
  static constexpr std::chrono::milliseconds kFirstHeldPause{5};
  static constexpr std::chrono::milliseconds kLastHeldPause{100};
  // The endings of the database file and of the files SQLite keeps beside it.
  static constexpr std::array<std::string_view, 3> kFileSuffixes = {"", "-wal", "-shm"};

  // The prepared connection to `file`, or nullptr after `kOpeningAttempts` failed attempts
  // (having paused after each failure that was not a first damaged file); the causes of the
  // failed attempts are then noted under `storeName`, which works in memory instead. An attempt
  // that finds the file held by another process waits for it (`whileHeld`) before it counts.
  static std::unique_ptr<SQLiteDatabase> open(const std::filesystem::path& file,
                                              std::string_view storeName,
                                              const Preparation& prepare, const Pause& pause);
  // Whether the failure says another connection holds the file (busy, or locked): a moment
  // later the same step succeeds.
  static bool heldByAnother(const SQLiteDatabase::Failure& failure);
  // Runs `attempt` (an opening: connection, pragmas, schema; each step safe to run again) until
  // it ends without failing for `heldByAnother`, pausing between tries, as long as the time
  // waited stays within `patience`; its result, or its last failure. The time waited is that of
  // the clock since the first try (attempts that waited in SQLite's busy timeout included), or
  // the sum of the pauses when that is more (a test's pauses that do not sleep). `waitingLong`,
  // when given, is called once, as soon as a try fails held after `kTellHeldAfter`. SQLite's
  // busy timeout lets a step wait for another process's lock, but not every step of an
  // opening: a journal-mode change, a read that turns into a write, or a VACUUM meets a lock at
  // once with "database is locked", and so does a process that opens the file while another
  // creates it or closes it last.
  template <class Attempt>
  static auto whileHeld(Attempt&& attempt, const Pause& pause,
                        std::chrono::milliseconds patience = kHeldPatience,
                        const std::function<void()>& waitingLong = {}) -> decltype(attempt()) {
    const auto started = std::chrono::steady_clock::now();
    std::chrono::milliseconds paused{0};
    std::chrono::milliseconds next = kFirstHeldPause;
    bool told = false;
    while (true) {
      try {
        return attempt();
      } catch (const SQLiteDatabase::Failure& failure) {
        const auto waited = std::max(paused, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - started));
        if (!heldByAnother(failure) || waited + next > patience) throw;
        if (waitingLong && !told && waited >= kTellHeldAfter) {
          told = true;
          waitingLong();
        }
      }
      pause(next);
      paused += next;
      next = std::min(next * 2, kLastHeldPause);
    }
  }
  // Says, on the standard error and in the failure report under `storeName`, that the start
  // waits for `file`, which another process holds, at most `patience` in all.
  static void tellHeld(std::string_view storeName, const std::filesystem::path& file,
                       std::chrono::milliseconds patience);
  // A prepared private in-memory database. A store cannot work without one, so a failure is
  // fatal, named after `storeName`.
  static std::unique_ptr<SQLiteDatabase> openInMemory(const Preparation& prepare,
                                                      std::string_view storeName);
  // Deletes the database file and its "-wal" and "-shm" files, ignoring failures (a missing
  // file is normal). No connection to the file may be open any more.
  static void remove(const std::filesystem::path& file);
  // Deletes the files of a store found damaged, as `remove`, and notes under `storeName` the
  // kind of damage and how many bytes went.
  static void removeDamaged(const std::filesystem::path& file, std::string_view storeName,
                            const SQLiteDatabase::Failure& damage);
  // Moves whatever stands at the store's names and is no regular file (a symbolic link, a
  // folder, a socket, …) to a ".corrupt-<UTC time>" name, never following a link, and notes
  // each under `storeName`; when the database file itself is such a thing, its regular
  // companions go with it. Throws `SQLiteDatabase::Failure` (code `kCannotOpen`) when one
  // cannot be moved. No connection to the file may be open.
  static void setAsideWhatIsNoFile(const std::filesystem::path& file, std::string_view storeName);
  // Moves the database file and its "-wal" and "-shm" files to one new name, the file's name
  // with ".corrupt-<UTC time>" appended (and "-2", "-3", … while that name is taken), so
  // SQLite would still open them together; nothing is deleted. Returns the new name of the
  // database file. Throws `SQLiteDatabase::Failure` (code `kCannotOpen`) when a file cannot be
  // moved. No connection to the file may be open any more.
  static std::filesystem::path moveAside(const std::filesystem::path& file);
  // The pause of the real program.
  static void sleepFor(std::chrono::milliseconds duration);

  // Creates the folder and its missing ancestors with mode 0700 and gives the folder itself
  // mode 0700 even when it existed; a folder that is a symbolic link the user made is used
  // as it is, its mode never changed through the link. Returns the failure (code
  // `kCannotOpen`) when the folder is not there or not private afterwards.
  static std::optional<SQLiteDatabase::Failure> makePrivateFolder(
      const std::filesystem::path& folder);
  // Gives the database file and those of its "-wal" and "-shm" files that exist mode 0600
  // (SQLite gives new companions the mode of the database file), never through a link and
  // never to anything but a regular file. Tries every file and returns the first failure
  // (code `kPermissionDenied`).
  static std::optional<SQLiteDatabase::Failure> restrictFiles(const std::filesystem::path& file);
  // The file's name with `suffix` appended, such as its "-wal" companion.
  static std::filesystem::path withSuffix(const std::filesystem::path& file,
                                          std::string_view suffix);
};

}  // namespace mivora
