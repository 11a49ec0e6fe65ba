#include "core/files/RecentFiles.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/files/FileCandidates.h"
#include "core/files/PathsOnDisk.h"
#include "core/files/WellKnownFolders.h"

namespace mivora::RecentFiles {
namespace {

std::vector<std::string> folderPrefixes(const std::vector<std::filesystem::path>& folders) {
  std::vector<std::string> prefixes;
  for (const std::filesystem::path& folder : folders) {
    for (std::string& form : IndexPolicy::pathForms(folder.string())) {
      prefixes.push_back(std::move(form));
    }
  }
  return prefixes;
}

int fetchSize(int limit, std::size_t excluded) {
  const std::int64_t wanted =
      std::int64_t{kFetchFactor} * limit + static_cast<std::int64_t>(excluded);
  return static_cast<int>(std::min<std::int64_t>(wanted, std::numeric_limits<int>::max()));
}

// One on storage that does not answer is shown by its name, as the index holds it.
bool mayShow(const FileRecord& record, const IndexPolicy& policy,
             const std::set<std::string>& excluding, PathsOnDisk& onDisk) {
  if (excluding.contains(record.path)) return false;
  if (policy.excludesAnyFormOf(record.path)) return false;
  if (record.name.starts_with('.')) return false;
  return onDisk.exists(record.path);
}

}  // namespace

std::vector<SearchCandidate> recentFiles(
    MivoraStore& store, const IndexPolicy& policy, const std::filesystem::path& home, int limit,
    const std::set<std::string>& excluding,
    const std::optional<std::vector<std::filesystem::path>>& inFolders) {
  std::vector<SearchCandidate> found;
  if (limit < 1) return found;
  const std::vector<std::string> prefixes =
      folderPrefixes(inFolders ? *inFolders : WellKnownFolders::in(home));
  const auto records = store.recent({.directoriesOnly = false,
                                     .under = prefixes,
                                     .limit = fetchSize(limit, excluding.size())});
  PathsOnDisk onDisk;
  for (const MivoraStore::IndexedRecord& entry : records) {
    if (!mayShow(entry.record, policy, excluding, onDisk)) continue;
    found.push_back(FileCandidates::candidate(entry.record));
    if (static_cast<int>(found.size()) >= limit) break;
  }
  return found;
}

}  // namespace mivora::RecentFiles
