#include "core/files/FallbackScan.h"

#include <algorithm>
#include <system_error>

#include "core/files/FileCandidates.h"
#include "core/files/TimeRangeDates.h"
#include "core/files/WellKnownFolders.h"
#include "core/model/MetadataKey.h"
#include "core/model/StandardFolders.h"
#include "core/ranking/IntentFilter.h"
#include "core/ranking/RankingText.h"
#include "core/runtime/Text.h"
#include "core/store/ProvenanceService.h"
#include "platform/FileEnumerator.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

constexpr std::string_view kExtensionKey = "extension";

std::size_t componentCount(std::string_view path) {
  std::size_t count = 0;
  bool inComponent = false;
  for (const char c : path) {
    if (c == '/') {
      inComponent = false;
    } else if (!inComponent) {
      inComponent = true;
      ++count;
    }
  }
  return count;
}

std::string_view nameOf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// A hint names one folder of the home folder; anything that could climb out of it or reach
// deeper names none.
bool isPlainFolderName(std::string_view hint) {
  return !hint.empty() && hint != "." && hint != ".." &&
         hint.find('/') == std::string_view::npos && hint.find('\0') == std::string_view::npos;
}

// The date a scanned entry is shown and sorted by, among the dates a time range may test:
// within the request's time range when it has one, else the first known of added, modified
// and created.
std::optional<Date> referenceDate(const TimeRangeDates::ItemDates& dates,
                                  const SearchIntent& intent) {
  for (const std::optional<Date>& date : {dates.added, dates.modified, dates.created}) {
    if (date && (!intent.timeRange || intent.timeRange->contains(*date))) return date;
  }
  return std::nullopt;
}

SearchCandidate scannedCandidate(const std::string& path, const FileValues& values,
                                 const TimeRangeDates::ItemDates& kept, const SearchIntent& intent,
                                 const ProvenanceService& provenanceService) {
  const FileProvenance provenance =
      provenanceService.extractFileProvenance(std::filesystem::path(path));
  const std::string name(nameOf(path));
  const std::string folder = FileCandidates::folderName(path);
  CandidateMetadata metadata;
  metadata.emplace(kExtensionKey, text::lowercased(RankingText::pathExtension(name)));
  metadata.emplace(MetadataKey::folder, folder);
  metadata.emplace(MetadataKey::isDir, values.isDirectory ? "true" : "false");
  if (provenance.domain) metadata.emplace(MetadataKey::domain, *provenance.domain);
  if (provenance.friendlyName) metadata.emplace(MetadataKey::service, *provenance.friendlyName);
  return SearchCandidate({
      .id = path,
      .type = SearchCandidateType::file,
      .title = name,
      .subtitle = FileCandidates::subtitle(
          folder, provenance.friendlyName ? provenance.friendlyName : provenance.originApp),
      .path = Url::fromFilePath(path),
      .createdAt = values.created,
      .modifiedAt = referenceDate(kept, intent),
      .metadata = std::move(metadata),
      .originApp = provenance.originApp,
      .sourceUrl = provenance.sourceUrl,
  });
}

// Without words or a kind the request lists what changed lately: files, not the folders that
// hold them (walked all the same).
bool listsFilesOnly(const SearchIntent& intent) {
  const bool hasCategory = intent.resourceType &&
                           intent.resourceType->kind == ResourceType::Kind::file &&
                           intent.resourceType->fileCategory;
  return !hasCategory && std::ranges::all_of(intent.keywords, &std::string::empty);
}

Date sortDate(const SearchCandidate& candidate) {
  return candidate.modifiedAt().value_or(candidate.createdAt().value_or(kDistantPast));
}

}  // namespace

FallbackScan::FallbackScan(std::filesystem::path home, IndexPolicy policy, Services services,
                           std::optional<std::vector<std::filesystem::path>> searchDirectories)
    : home_(std::move(home)),
      policy_(std::move(policy)),
      services_(std::move(services)),
      searchDirectories_(std::move(searchDirectories)) {}

std::vector<std::filesystem::path> FallbackScan::folders(const SearchIntent& intent) const {
  if (searchDirectories_) return *searchDirectories_;
  if (intent.folderHint) {
    if (!isPlainFolderName(*intent.folderHint)) return {};
    // A standard folder may live outside the home folder ("/data/Downloads").
    return {StandardFolders::of(home_).folderNamed(*intent.folderHint).value_or(
        home_ / *intent.folderHint)};
  }
  return WellKnownFolders::in(home_);
}

std::vector<SearchCandidate> FallbackScan::fallbackScan(const SearchIntent& intent,
                                                        std::stop_token stop) const {
  if (intent.namesNothing()) return {};
  const int resultLimit = intent.folderHint ? kResultsInHintedFolder : kResultsPerFolder;
  std::vector<SearchCandidate> found;
  for (const std::filesystem::path& folder : folders(intent)) {
    if (stop.stop_requested()) return {};
    if (!UserStorage::shared()->status(folder.string()).value) continue;
    auto scanned = scanDirectory(folder, intent, kMaxDepth, resultLimit, kVisitLimit, stop);
    std::ranges::move(scanned, std::back_inserter(found));
  }
  std::ranges::stable_sort(found, [](const SearchCandidate& a, const SearchCandidate& b) {
    return sortDate(a) > sortDate(b);
  });
  return found;
}

std::vector<SearchCandidate> FallbackScan::scanDirectory(const std::filesystem::path& folder,
                                                         const SearchIntent& intent, int maxDepth,
                                                         int resultLimit, int visitLimit,
                                                         std::stop_token stop) const {
  std::vector<SearchCandidate> found;
  const std::unique_ptr<FileEnumerator::Walk> walk = services_.files->walk(folder.string());
  if (!walk) return found;
  const std::size_t folderDepth = componentCount(folder.string());
  const auto& excludedNames = IndexPolicy::defaultExcludedFolderNames();
  const auto& excludedExtensions = IndexPolicy::defaultExcludedExtensions();
  const bool filesOnly = listsFilesOnly(intent);
  const StandardFolders folders = StandardFolders::of(home_);
  int visits = 0;
  for (const FileEnumerator::Entry* entry = walk->next(); entry; entry = walk->next(), ++visits) {
    if (stop.stop_requested() || visits >= visitLimit) break;
    const std::size_t depth = componentCount(entry->path) - std::min(
        componentCount(entry->path), folderDepth);
    if (depth > static_cast<std::size_t>(maxDepth)) {
      walk->skipDescendants();
      continue;
    }
    if (!entry->values) continue;
    const FileValues& values = *entry->values;
    if (!values.isDirectory && !values.isRegularFile) continue;
    const std::string_view name = nameOf(entry->path);
    const std::string extension = text::lowercased(RankingText::pathExtension(name));
    if (name.starts_with('.') || excludedNames.contains(std::string(name)) ||
        excludedExtensions.contains(extension) || policy_.isExcluded(entry->path)) {
      if (values.isDirectory) walk->skipDescendants();
      continue;
    }
    if (filesOnly && values.isDirectory) continue;
    const TimeRangeDates::ItemDates kept =
        TimeRangeDates::forTimeRange({values.modified, values.created, values.added},
                                     folders.receivesArrivals(entry->path));
    const std::optional<Date> dates[] = {kept.added, kept.modified, kept.created};
    if (!IntentFilter::matchesIntent(Url::fromFilePath(entry->path), name, values.isDirectory,
                                     dates, intent)) {
      continue;
    }
    found.push_back(scannedCandidate(entry->path, values, kept, intent, *services_.provenance));
    if (static_cast<int>(found.size()) >= resultLimit) break;
  }
  return found;
}

}  // namespace mivora
