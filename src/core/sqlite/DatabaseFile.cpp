#include "core/sqlite/DatabaseFile.h"

#include <array>
#include <ctime>
#include <string>
#include <thread>

#include "core/runtime/Clock.h"

#include "core/runtime/Fatal.h"
#include "core/sqlite/DamageRecovery.h"
#include "platform/BackupExclusion.h"
#include "platform/PrivateFolder.h"

namespace mivora {
namespace {

using std::filesystem::perms;

constexpr perms kFolderMode = perms::owner_all;                      // 0700
constexpr perms kFileMode = perms::owner_read | perms::owner_write;  // 0600
constexpr const char* kInMemoryPath = ":memory:";

bool isDamagedFile(const std::exception& error) {
  const auto* failure = dynamic_cast<const SQLiteDatabase::Failure*>(&error);
  return failure != nullptr && SQLiteDatabase::isDamage(failure->code);
}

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

bool anyExists(const std::filesystem::path& base) {
  std::error_code error;
  for (const std::string_view suffix : DatabaseFile::kFileSuffixes) {
    if (std::filesystem::exists(DatabaseFile::withSuffix(base, suffix), error) || error) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::filesystem::path DatabaseFile::moveAside(const std::filesystem::path& file) {
  const std::string stem = file.string() + ".corrupt-" + utcStamp(Clock::shared()->now());
  std::filesystem::path base = stem;
  for (int attempt = 2; anyExists(base); ++attempt) base = stem + "-" + std::to_string(attempt);

  for (const std::string_view suffix : kFileSuffixes) {
    const auto from = withSuffix(file, suffix);
    std::error_code error;
    if (!std::filesystem::exists(from, error) && !error) continue;
    if (!error) std::filesystem::rename(from, withSuffix(base, suffix), error);
    // A -wal file left behind would be replayed into the fresh database.
    if (error) {
      throw SQLiteDatabase::Failure("cannot move " + from.string() + " aside: " + error.message(),
                                    SQLiteDatabase::kCannotOpen);
    }
  }
  return base;
}

std::unique_ptr<SQLiteDatabase> DatabaseFile::open(const std::filesystem::path& file,
                                                   const Preparation& prepare, const Pause& pause) {
  // Failures are left to the opening that follows.
  createPrivateFolder(file.parent_path());
  bool deletedDamagedFile = false;
  for (int attempt = 1; attempt <= kOpeningAttempts; ++attempt) {
    try {
      auto database = std::make_unique<SQLiteDatabase>(file.string());
      prepare(*database);
      protectFiles(file);
      return database;
    } catch (const std::exception& error) {
      // The half-opened connection is closed by now, so its files can go.
      if (isDamagedFile(error) && !deletedDamagedFile) {
        remove(file);
        deletedDamagedFile = true;
        continue;
      }
      pause(kRetryPause);
    }
  }
  return nullptr;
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

void DatabaseFile::sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::optional<SQLiteDatabase::Failure> DatabaseFile::makePrivateFolder(
    const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;  // the current folder is not the store's to change
  std::error_code error = createPrivateFolder(folder);
  if (!error) std::filesystem::permissions(folder, kFolderMode, error);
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
    std::error_code error;
    if (!std::filesystem::exists(path, error)) continue;
    std::filesystem::permissions(path, kFileMode, error);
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
