#include "core/sqlite/DatabaseFile.h"

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "core/runtime/Fatal.h"
#include "core/sqlite/DamageRecovery.h"
#include "platform/BackupExclusion.h"

namespace mivora {
namespace {

using std::filesystem::perms;

constexpr perms kFolderMode = perms::owner_all;                      // 0700
constexpr perms kFileMode = perms::owner_read | perms::owner_write;  // 0600
constexpr const char* kInMemoryPath = ":memory:";

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix) {
  return std::filesystem::path(file.string() + suffix);
}

// Creates the folder and its missing ancestors, each with mode 0700. Failures are left to
// the opening that follows.
void createFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (auto current = folder; !current.empty() && !std::filesystem::exists(current, error);
       current = current.parent_path()) {
    missing.push_back(current);
    if (current == current.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    ::mkdir(it->c_str(), static_cast<mode_t>(kFolderMode));
  }
}

bool isDamagedFile(const std::exception& error) {
  const auto* failure = dynamic_cast<const SQLiteDatabase::Failure*>(&error);
  return failure != nullptr && DamageRecovery::isDamage(failure->code);
}

void protectFiles(const std::filesystem::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::permissions(withSuffix(file, suffix), kFileMode, ignored);
  BackupExclusion::shared()->exclude(file);
}

}  // namespace

std::unique_ptr<SQLiteDatabase> DatabaseFile::open(const std::filesystem::path& file,
                                                   const Preparation& prepare, const Pause& pause) {
  createFolder(file.parent_path());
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
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(withSuffix(file, suffix), ignored);
}

void DatabaseFile::sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace mivora
