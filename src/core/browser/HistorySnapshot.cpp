#include "core/browser/HistorySnapshot.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace mivora::BrowserHistory {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

fs::path snapshotParent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && fs::path(runtime).is_absolute() && fs::is_directory(runtime, error)) {
    return runtime;
  }
  return fs::temp_directory_path(error);
}

fs::path logOf(const fs::path& database) { return database.string() + "-wal"; }

bool copyPrivately(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (!error) fs::permissions(to, kOwnerReadWrite, fs::perm_options::replace, error);
  return !error;
}

}  // namespace

bool HistorySnapshot::hasNewerLog(const fs::path& database) {
  std::error_code error;
  const auto logTime = fs::last_write_time(logOf(database), error);
  if (error) return false;
  const auto databaseTime = fs::last_write_time(database, error);
  return !error && logTime > databaseTime;
}

std::unique_ptr<HistorySnapshot> HistorySnapshot::copyOf(const fs::path& database) {
  const fs::path parent = snapshotParent();
  if (parent.empty()) return nullptr;
  std::string pattern = (parent / "mivora-history-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return nullptr;  // made with mode 0700
  const fs::path folder = pattern;
  std::unique_ptr<HistorySnapshot> snapshot(
      new HistorySnapshot(folder, folder / database.filename()));
  if (!copyPrivately(database, snapshot->database_) ||
      !copyPrivately(logOf(database), logOf(snapshot->database_))) {
    return nullptr;
  }
  return snapshot;
}

HistorySnapshot::~HistorySnapshot() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace mivora::BrowserHistory
