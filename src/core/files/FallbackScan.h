#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"

namespace mivora {

class FileEnumerator;
class ProvenanceService;

// The answer to a file request while the file index cannot answer yet: a bounded walk of
// Downloads, Desktop and Documents (or of the one folder of the home folder the request names),
// newest first. Hidden entries, default excluded names and extensions, and paths the index
// policy excludes are skipped; the request's filter decides what becomes a candidate.
//
// Made per request with the home folder and index policy of that moment. Blocking file-system
// reads on the caller's thread; the limits bound their time.
class FallbackScan {
 public:
  static constexpr int kMaxDepth = 2;  // entries directly in the folder have depth 1
  static constexpr int kVisitLimit = 2500;
  static constexpr int kResultsPerFolder = 40;
  static constexpr int kResultsInHintedFolder = 120;

  // What the scan reads the disk through; both required.
  struct Services {
    std::shared_ptr<FileEnumerator> files;                // walks the folders
    std::shared_ptr<const ProvenanceService> provenance;  // where a found file came from
  };

  // `searchDirectories`, when given, replaces the folders a request would walk.
  FallbackScan(std::filesystem::path home, IndexPolicy policy, Services services,
               std::optional<std::vector<std::filesystem::path>> searchDirectories = std::nullopt);

  // Every folder's candidates, newest first (equal dates keep folder and discovery order).
  // Empty when `stop` is requested before a folder.
  std::vector<SearchCandidate> fallbackScan(const SearchIntent& intent,
                                            std::stop_token stop = {}) const;

  // One folder's candidates in the order the walk found them: entries down to `maxDepth`, at
  // most `resultLimit` of them, after examining at most `visitLimit` entries. Stops early, with
  // what it has, when `stop` is requested.
  std::vector<SearchCandidate> scanDirectory(const std::filesystem::path& folder,
                                             const SearchIntent& intent, int maxDepth,
                                             int resultLimit, int visitLimit,
                                             std::stop_token stop = {}) const;

  // The folders a request walks: the replacement folders when given; else the hinted folder of
  // the home folder (none for a hint that is not one plain name: empty, ".", ".." or holding
  // "/"); else the well-known folders.
  std::vector<std::filesystem::path> folders(const SearchIntent& intent) const;

 private:
  std::filesystem::path home_;
  IndexPolicy policy_;
  Services services_;
  std::optional<std::vector<std::filesystem::path>> searchDirectories_;
};

}  // namespace mivora
