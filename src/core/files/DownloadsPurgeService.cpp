#include "core/files/DownloadsPurgeService.h"

#include <algorithm>
#include <system_error>

#include "core/files/FileOperationError.h"
#include "core/files/FileOperations.h"
#include "core/files/FileSizeText.h"
#include "core/model/MetadataKey.h"
#include "core/model/StandardFolders.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace fs = std::filesystem;
namespace {

constexpr double kSummaryScore = 1.0;
constexpr double kDuplicateScore = 0.95;
constexpr double kInstallerScore = 0.92;

constexpr std::string_view kPurgeAction = "purge_downloads";
constexpr std::string_view kTrashFileAction = "trash_file";
constexpr std::string_view kDuplicateCountKey = "duplicateCount";
constexpr std::string_view kFreedStringKey = "freedString";
constexpr std::string_view kTargetPathKey = "targetPath";
constexpr std::string_view kTargetPathsKey = "targetPaths";  // newline-joined
constexpr std::string_view kOriginalKey = "original";
constexpr std::string_view kSeparator = " · ";

// Bytes of the file at `path` (not following a link); 0 when it is not a readable regular file.
std::int64_t sizeOf(const fs::path& path) {
  const auto status = UserStorage::shared()->status(path.string(), /*followLinks=*/false);
  if (!status.value || status.value->kind != UserStorage::Kind::file) return 0;
  return static_cast<std::int64_t>(status.value->size);
}

SearchCandidate summaryRow(const PurgeAnalysis& analysis) {
  const std::size_t count = analysis.duplicateCount();
  const std::string freed = DownloadsPurgeService::formatBytes(analysis.duplicateBytes());
  std::string targets;
  for (const DuplicateGroup& group : analysis.duplicateGroups) {
    for (const Url& duplicate : group.duplicates) {
      if (!targets.empty()) targets += '\n';
      targets += duplicate.filePath();
    }
  }
  return SearchCandidate({
      .id = "purge::summary",
      .type = SearchCandidateType::systemToggle,
      .title = "Clean " + std::to_string(count) + " Duplicate Downloads",
      .subtitle = "Frees " + freed + " disk space" + std::string(kSeparator) +
                  "Press Enter to Trash all duplicates safely",
      .localScore = kSummaryScore,
      .metadata = {{std::string(MetadataKey::action), std::string(kPurgeAction)},
                   {std::string(kDuplicateCountKey), std::to_string(count)},
                   {std::string(kFreedStringKey), freed},
                   {std::string(kTargetPathsKey), targets}},
  });
}

SearchCandidate duplicateRow(const Url& duplicate, const Url& original) {
  const std::string path = duplicate.filePath();
  const std::string originalName = original.lastPathComponent();
  return SearchCandidate({
      .id = "purge::file::" + path,
      .type = SearchCandidateType::file,
      .title = duplicate.lastPathComponent(),
      .subtitle = "Duplicate of " + originalName + std::string(kSeparator) +
                  DownloadsPurgeService::formatBytes(sizeOf(path)) + std::string(kSeparator) +
                  "Press Enter to Trash",
      .path = duplicate,
      .localScore = kDuplicateScore,
      .metadata = {{std::string(MetadataKey::action), std::string(kTrashFileAction)},
                   {std::string(kTargetPathKey), path},
                   {std::string(kOriginalKey), originalName}},
  });
}

SearchCandidate installerRow(const Url& installer) {
  const std::string path = installer.filePath();
  return SearchCandidate({
      .id = "purge::installer::" + path,
      .type = SearchCandidateType::file,
      .title = installer.lastPathComponent(),
      .subtitle = "Older than 30 days" + std::string(kSeparator) +
                  DownloadsPurgeService::formatBytes(sizeOf(path)) + std::string(kSeparator) +
                  "Press Enter to Trash",
      .path = installer,
      .localScore = kInstallerScore,
      .metadata = {{std::string(MetadataKey::action), std::string(kTrashFileAction)},
                   {std::string(kTargetPathKey), path}},
  });
}

}  // namespace

DownloadsPurgeService::DownloadsPurgeService(Services services) : services_(std::move(services)) {}

fs::path DownloadsPurgeService::downloadsFolder() const {
  return StandardFolders::of(services_.homeFolder).downloads;
}

std::vector<SearchCandidate> DownloadsPurgeService::generateCandidates(std::string_view,
                                                                       const SearchIntent&) const {
  const PurgeAnalysis analysis = analyzeDownloads();
  std::vector<SearchCandidate> rows;
  if (analysis.duplicateCount() > 0) rows.push_back(summaryRow(analysis));
  for (const DuplicateGroup& group : analysis.duplicateGroups) {
    for (const Url& duplicate : group.duplicates)
      rows.push_back(duplicateRow(duplicate, group.original));
  }
  for (const Url& installer : analysis.staleInstallers) rows.push_back(installerRow(installer));
  return rows;
}

DownloadsPurgeService::TrashResult DownloadsPurgeService::trashFiles(
    const std::vector<Url>& urls) const {
  TrashResult result;
  std::vector<MoveRecord> moved;
  for (const Url& url : urls) {
    const std::int64_t size = sizeOf(url.filePath());
    try {
      moved.push_back(services_.undoStack->operations().trash(url));
    } catch (const FileOperationError&) {
      continue;  // gone meanwhile, or the Trash refused it: the rest still go
    }
    ++result.trashedCount;
    result.freedBytes += size;
  }
  services_.undoStack->recordBatch(moved);
  return result;
}

std::string DownloadsPurgeService::formatBytes(std::int64_t bytes) {
  return fileSizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
}

std::vector<Url> DownloadsPurgeService::summaryTargets(const SearchCandidate& row) {
  std::vector<Url> targets;
  const auto paths = row.metadataValue(std::string(kTargetPathsKey));
  if (!paths) return targets;
  std::size_t start = 0;
  while (start <= paths->size()) {
    const auto end = std::min(paths->find('\n', start), paths->size());
    const std::string path = paths->substr(start, end - start);
    if (path.starts_with('/')) targets.push_back(Url::fromFilePath(path));
    start = end + 1;
  }
  return targets;
}

}  // namespace mivora
