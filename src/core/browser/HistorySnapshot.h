#pragma once

#include <filesystem>
#include <memory>

namespace mivora::BrowserHistory {

// A private copy of a database and its write-ahead log, for a file whose owner keeps it
// locked while its latest visits are still only in the log (an immutable open would miss
// them). The copy lives in a folder of mode 0700 under $XDG_RUNTIME_DIR (else the temporary
// folder), its files 0600, and is deleted with the snapshot.
class HistorySnapshot {
 public:
  // Whether `database` has a log written after the file itself.
  static bool hasNewerLog(const std::filesystem::path& database);
  // Nothing when the copy cannot be made; what was copied is removed again.
  static std::unique_ptr<HistorySnapshot> copyOf(const std::filesystem::path& database);

  ~HistorySnapshot();
  HistorySnapshot(const HistorySnapshot&) = delete;
  HistorySnapshot& operator=(const HistorySnapshot&) = delete;

  const std::filesystem::path& database() const { return database_; }

 private:
  HistorySnapshot(std::filesystem::path folder, std::filesystem::path database)
      : folder_(std::move(folder)), database_(std::move(database)) {}

  std::filesystem::path folder_;
  std::filesystem::path database_;
};

}  // namespace mivora::BrowserHistory
