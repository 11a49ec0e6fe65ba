#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileUndoStack.h"
#include "core/files/PurgeAnalysis.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"

namespace mivora {

class Clock;
class FileEnumerator;

// The duplicate-downloads clean-up: finds copies and stale installers in the Downloads folder
// (without looking into subfolders), offers them as result rows, and moves chosen files to the
// Trash as one undoable step. Copies are only ever files whose contents are identical to the
// file that stays. Keeps no state; any thread; every call blocks on the file system.
class DownloadsPurgeService {
 public:
  struct TrashResult {
    int trashedCount = 0;
    std::int64_t freedBytes = 0;
    friend bool operator==(const TrashResult&, const TrashResult&) = default;
  };

  // What the clean-up works with; every member is required.
  struct Services {
    // Looked in for its Downloads folder (as user-dirs.dirs names it).
    std::filesystem::path homeFolder;
    // Trashes through its operations and takes the trashed files as one batch per call.
    FileUndoStack* undoStack = nullptr;
    std::shared_ptr<FileEnumerator> listing;  // lists the folder
    std::shared_ptr<const Clock> clock;       // tells the installers' age
  };

  explicit DownloadsPurgeService(Services services);

  // Scans `directory`, or the Downloads folder when none is given. A folder that is missing or
  // cannot be listed gives an empty analysis.
  PurgeAnalysis analyzeDownloads(const std::optional<Url>& directory = std::nullopt) const;

  // The rows of the Downloads folder's clean-up: a summary row that trashes every duplicate
  // (only when there are duplicates), one row per duplicate, one per stale installer. The query
  // and intent do not change the rows.
  std::vector<SearchCandidate> generateCandidates(std::string_view query,
                                                  const SearchIntent& intent) const;

  // Moves the items to the Trash in order, skipping those that are gone or cannot be trashed,
  // and records the moved ones as one undo batch.
  TrashResult trashFiles(const std::vector<Url>& urls) const;

  // The size as every other text of the launcher writes it (`fileSizeText`, decimal units):
  // "532 bytes", "10.2 kB", "1.0 MB"; a negative count reads as 0.
  static std::string formatBytes(std::int64_t bytes);

  // The files a summary row stands for: exactly the duplicates it was built with.
  static std::vector<Url> summaryTargets(const SearchCandidate& row);

 private:
  std::filesystem::path downloadsFolder() const;

  Services services_;
};

}  // namespace mivora
