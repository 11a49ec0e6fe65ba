#include "core/sqlite/DatabaseFile.h"

#include <array>
#include <ctime>
#include <iostream>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Fatal.h"
#include "core/sqlite/DamageRecovery.h"
#include "platform/BackupExclusion.h"
#include "platform/PrivateFile.h"
#include "platform/PrivateFolder.h"

namespace mivora {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr const char* kInMemoryPath = ":memory:";

// A file that keeps its mode, or is not marked, still serves the store.
void protectFiles(const std::filesystem::path& file) {
  DatabaseFile::restrictFiles(file);
  BackupExclusion::shared()->exclude(file);
}

std::string utcStamp(Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> buffer{};
  std::strftime(buffer.data(), buffer.size(), "%Y%m%dT%H%M%SZ", &parts);
  return buffer.data();
}

// Whether anything stands at the path, a link never followed; a path that cannot be looked
// at counts as taken.
bool standsThere(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

bool anyExists(const std::filesystem::path& base) {
  for (const std::string_view suffix : DatabaseFile::kFileSuffixes) {
    if (standsThere(DatabaseFile::withSuffix(base, suffix))) return true;
  }
  return false;
}

// "<file>.corrupt-<UTC time>", with "-2", "-3", … while any of its names is taken.
std::filesystem::path freeAsideName(const std::filesystem::path& file) {
  const std::string stem = file.string() + ".corrupt-" + utcStamp(Clock::shared()->now());
  std::filesystem::path base = stem;
  for (int attempt = 2; anyExists(base); ++attempt) base = stem + "-" + std::to_string(attempt);
  return base;
}

void renameOrThrow(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) {
    throw SQLiteDatabase::Failure("cannot move " + from.string() + " aside: " + error.message(),
                                  SQLiteDatabase::kCannotOpen);
  }
}

// The bytes of the store's regular files, which a fresh start drops.
std::uintmax_t storedBytes(const std::filesystem::path& file) {
  std::uintmax_t bytes = 0;
  for (const std::string_view suffix : DatabaseFile::kFileSuffixes) {
    const auto path = DatabaseFile::withSuffix(file, suffix);
    std::error_code error;
    if (notAFile(path)) continue;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) bytes += size;
  }
  return bytes;
}

// What made an opening attempt fail, in words a failure log may keep.
std::string causeOf(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const SQLiteDatabase::Failure*>(&error)) {
    return failure->reason();
  }
  return failureCause(error);
}

void noteFailedOpening(const std::filesystem::path& file, std::string_view storeName,
                       const std::vector<std::string>& causes) {
  std::string what = "the store " + file.string() + " could not be opened (";
  for (std::size_t i = 0; i < causes.size(); ++i) {
    if (i > 0) what += "; ";
    what += "attempt " + std::to_string(i + 1) + ": " + causes[i];
  }
  FailureReport::shared().note(storeName, what + "); it is kept in memory until the next start");
}

}  // namespace

std::filesystem::path DatabaseFile::moveAside(const std::filesystem::path& file) {
  const std::filesystem::path base = freeAsideName(file);
  for (const std::string_view suffix : kFileSuffixes) {
    const auto from = withSuffix(file, suffix);
    // A -wal file left behind would be replayed into the fresh database.
    if (standsThere(from)) renameOrThrow(from, withSuffix(base, suffix));
  }
  return base;
}

void DatabaseFile::setAsideWhatIsNoFile(const std::filesystem::path& file,
                                        std::string_view storeName) {
  // Without their database file, its companions belong to no store: they go with it.
  const bool databaseIsNoFile = notAFile(file).has_value();
  std::filesystem::path base;
  for (const std::string_view suffix : kFileSuffixes) {
    const auto path = withSuffix(file, suffix);
    const std::optional<std::string_view> kind = notAFile(path);
    if (!kind && !(databaseIsNoFile && standsThere(path))) continue;
    if (base.empty()) base = freeAsideName(file);
    const auto movedTo = withSuffix(base, suffix);
    renameOrThrow(path, movedTo);
    const std::string what = kind ? " is " + std::string(*kind) + ", not a store file"
                                  : " is left without its database file";
    FailureReport::shared().note(storeName, path.string() + what + "; it was moved to " +
                                                movedTo.string() + " and a fresh store is created");
  }
}

std::unique_ptr<SQLiteDatabase> DatabaseFile::open(const std::filesystem::path& file,
                                                   std::string_view storeName,
                                                   const Preparation& prepare, const Pause& pause) {
  // Failures are left to the opening that follows.
  createPrivateFolder(file.parent_path());
  bool deletedDamagedFile = false;
  std::vector<std::string> causes;
  // One wait for a held file in all, however many attempts share it, told once.
  const auto heldUntil = std::chrono::steady_clock::now() + kHeldPatience;
  bool toldHeld = false;
  const auto tell = [&] {
    if (!std::exchange(toldHeld, true)) tellHeld(storeName, file, kHeldPatience);
  };
  for (int attempt = 1; attempt <= kOpeningAttempts; ++attempt) {
    try {
      setAsideWhatIsNoFile(file, storeName);
      const auto patience = std::max(
          std::chrono::milliseconds(0),
          std::chrono::duration_cast<std::chrono::milliseconds>(heldUntil -
                                                                std::chrono::steady_clock::now()));
      auto database = whileHeld(
          [&] {
            auto opened = std::make_unique<SQLiteDatabase>(file.string());
            prepare(*opened);
            return opened;
          },
          pause, patience, tell);
      protectFiles(file);
      return database;
    } catch (const std::exception& error) {
      // The half-opened connection is closed by now, so its files can go.
      const auto* failure = dynamic_cast<const SQLiteDatabase::Failure*>(&error);
      if (failure != nullptr && SQLiteDatabase::isDamage(failure->code) && !deletedDamagedFile) {
        removeDamaged(file, storeName, *failure);
        deletedDamagedFile = true;
        continue;
      }
      causes.push_back(causeOf(error));
      // Held all the while: the attempts left would wait in vain.
      if (failure != nullptr && heldByAnother(*failure) &&
          std::chrono::steady_clock::now() >= heldUntil)
        break;
      pause(kRetryPause);
    }
  }
  noteFailedOpening(file, storeName, causes);
  return nullptr;
}

void DatabaseFile::tellHeld(std::string_view storeName, const std::filesystem::path& file,
                            std::chrono::milliseconds patience) {
  const std::string what =
      "waiting for the " + std::string(storeName) + " " + file.string() +
      ", which another process holds (another Orvanta, a backup or a database tool); Orvanta "
      "waits at most " + std::to_string(patience.count() / 1000) + " s in all";
  FailureReport::shared().note(storeName, what);
  std::cerr << "orvanta: " << what << std::endl;
}

bool DatabaseFile::heldByAnother(const SQLiteDatabase::Failure& failure) {
  return failure.code == SQLiteDatabase::kBusy || failure.code == SQLiteDatabase::kLocked;
}

std::unique_ptr<SQLiteDatabase> DatabaseFile::openInMemory(const Preparation& prepare,
                                                           std::string_view storeName) {
  try {
    auto database = std::make_unique<SQLiteDatabase>(kInMemoryPath);
    prepare(*database);
    return database;
  } catch (const SQLiteDatabase::Failure& failure) {
    fatal(std::string(storeName) + " cannot open an in-memory database: " + failure.message);
  }
}

void DatabaseFile::remove(const std::filesystem::path& file) {
  std::error_code ignored;
  for (const std::string_view suffix : kFileSuffixes)
    std::filesystem::remove(withSuffix(file, suffix), ignored);
}

void DatabaseFile::removeDamaged(const std::filesystem::path& file, std::string_view storeName,
                                 const SQLiteDatabase::Failure& damage) {
  const std::uintmax_t bytes = storedBytes(file);
  remove(file);
  FailureReport::shared().note(storeName, "the store " + file.string() + " was damaged (" +
                                              damage.reason() + "); its " +
                                              std::to_string(bytes) +
                                              " bytes were deleted and a fresh store is created");
}

void DatabaseFile::sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::optional<SQLiteDatabase::Failure> DatabaseFile::makePrivateFolder(
    const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;  // the current folder is not the store's to change
  std::error_code error = createPrivateFolder(folder);
  if (!error) error = restrictFolder(folder);
  // The user's own link to a folder elsewhere: used, never changed through the link.
  if (error == std::errc::too_many_symbolic_link_levels) return std::nullopt;
  if (!error) return std::nullopt;
  return SQLiteDatabase::Failure(
      "cannot create the folder " + folder.string() + ": " + error.message(),
      SQLiteDatabase::kCannotOpen);
}

std::optional<SQLiteDatabase::Failure> DatabaseFile::restrictFiles(
    const std::filesystem::path& file) {
  std::optional<SQLiteDatabase::Failure> firstFailure;
  for (const std::string_view suffix : kFileSuffixes) {
    const auto path = withSuffix(file, suffix);
    if (!standsThere(path)) continue;
    const std::error_code error = restrictFile(path, kFileMode);
    if (error && !firstFailure) {
      firstFailure = SQLiteDatabase::Failure(
          "cannot restrict access to " + path.string() + ": " + error.message(),
          SQLiteDatabase::kPermissionDenied);
    }
  }
  return firstFailure;
}

std::filesystem::path DatabaseFile::withSuffix(const std::filesystem::path& file,
                                               std::string_view suffix) {
  return std::filesystem::path(file.string() + std::string(suffix));
}

}  // namespace mivora
