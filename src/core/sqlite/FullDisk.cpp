#include "core/sqlite/FullDisk.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "core/sqlite/DatabaseFile.h"

namespace mivora {
namespace {

constexpr int kPrimaryCodeMask = 0xff;

struct Folder {
  std::uint64_t failures = 0;
  bool told = false;
};

// Never destroyed, as the failure report: workers may meet a full disk while the program's
// statics are torn down.
std::mutex& foldersMutex() {
  static auto* const mutex = new std::mutex;
  return *mutex;
}

// By folder; guarded by foldersMutex().
std::map<std::filesystem::path, Folder>& folders() {
  static auto* const byFolder = new std::map<std::filesystem::path, Folder>;
  return *byFolder;
}

// The folder as SQLite names a database's file: links resolved.
std::filesystem::path folderOf(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(file.parent_path(), error);
  return error ? file.parent_path() : folder;
}

// The database file of the last full-disk failure thrown on this thread, until it is told.
thread_local std::optional<std::filesystem::path> untoldFile;

std::string megabytes(std::uintmax_t bytes) {
  constexpr double kMegabyte = 1024.0 * 1024.0;
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f MB", static_cast<double>(bytes) / kMegabyte);
  return text.data();
}

// The database file and the files SQLite keeps beside it.
std::uintmax_t storeBytes(const std::filesystem::path& file) {
  std::uintmax_t bytes = 0;
  for (const std::string_view suffix : DatabaseFile::kFileSuffixes) {
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(DatabaseFile::withSuffix(file, suffix), error);
    if (!error) bytes += size;
  }
  return bytes;
}

// Once per folder and run: the others would only repeat it.
void noteOnce(const std::filesystem::path& file, const std::filesystem::path& folder,
              std::string_view storeName, const std::string& state) {
  {
    std::lock_guard lock(foldersMutex());
    if (std::exchange(folders()[folder].told, true)) return;
  }
  const std::string store(storeName);
  FailureReport::shared().note(
      storeName, "the disk holding " + folder.string() + " is " + state + "; free some space on "
                 "it. Until then the " + store + " keeps what it holds and saves nothing new "
                 "(its files there take " + megabytes(storeBytes(file)) + ")");
}

}  // namespace

void FullDisk::met(const std::filesystem::path& databaseFile) {
  untoldFile = databaseFile;
  std::lock_guard lock(foldersMutex());
  ++folders()[folderOf(databaseFile)].failures;
}

bool FullDisk::tell(std::string_view storeName, int resultCode) {
  if ((resultCode & kPrimaryCodeMask) != SQLITE_FULL || !untoldFile) return false;
  const std::filesystem::path file = *std::exchange(untoldFile, std::nullopt);
  noteOnce(file, folderOf(file), storeName, "full");
  return true;
}

bool FullDisk::isNearlyFull(const std::filesystem::path& databaseFile,
                            std::string_view storeName) {
  const std::filesystem::path folder = folderOf(databaseFile);
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  if (error || space.available >= kReserveBytes) return false;
  noteOnce(databaseFile, folder, storeName,
           "nearly full (" + megabytes(space.available) + " free)");
  return true;
}

std::uint64_t FullDisk::failuresIn(const std::filesystem::path& folder) {
  const std::filesystem::path resolved = folderOf(folder / "file");
  std::lock_guard lock(foldersMutex());
  const auto found = folders().find(resolved);
  return found == folders().end() ? 0 : found->second.failures;
}

}  // namespace mivora
