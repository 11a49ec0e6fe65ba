#pragma once

#include <cstdint>
#include <filesystem>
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

  // Looks in the Downloads folder of `homeFolder` (as user-dirs.dirs names it); trashed files
  // go on `undoStack` as one batch per call.
  DownloadsPurgeService(std::filesystem::path homeFolder, FileUndoStack& undoStack);

  // The user's Downloads folder and the shared undo stack.
  static DownloadsPurgeService& shared();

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

  std::filesystem::path homeFolder_;
  FileUndoStack& undoStack_;
};

}  // namespace mivora
