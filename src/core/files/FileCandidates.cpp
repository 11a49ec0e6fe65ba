#include "core/files/FileCandidates.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/model/MetadataKey.h"
#include "core/model/StandardFolders.h"
#include "core/store/ProvenanceService.h"
#include "platform/FileEnumerator.h"
#include "platform/UserStorage.h"

namespace mivora::FileCandidates {
namespace {

constexpr std::string_view kSenderKey = "sender";
constexpr std::string_view kMatchedItemKey = "matchedItem";

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string_view lastComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return path;
  return path.substr(path.rfind('/') + 1);
}

std::string_view parentPath(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void put(CandidateMetadata& metadata, std::string_view key, std::string value) {
  metadata.insert_or_assign(std::string(key), std::move(value));
}

void putWhenPresent(CandidateMetadata& metadata, std::string_view key,
                    const std::optional<std::string>& value) {
  if (value) put(metadata, key, *value);
}

const char* flag(bool value) { return value ? "true" : "false"; }

// Only downloads and things saved to the desktop carry provenance worth a read.
FileProvenance provenanceFor(std::string_view path, const ProvenanceService& provenance) {
  if (!StandardFolders::current().receivesArrivals(path)) return {};
  return provenance.extractFileProvenance(std::filesystem::path(path));
}

}  // namespace

std::string folderName(std::string_view path) {
  const std::string_view parent = parentPath(path);
  if (parent.empty()) return {};
  return std::string(lastComponent(parent));
}

std::string subtitle(std::string_view folder, const std::optional<std::string>& source) {
  std::string text(folder);
  if (source) {
    text += kSourceSeparator;
    text += *source;
  }
  return text;
}

std::string numberText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return {};
  return std::string(buffer, end);
}

SearchCandidate candidate(const FileRecord& record, std::optional<double> score) {
  const std::string folder = folderName(record.path);
  CandidateMetadata metadata;
  put(metadata, MetadataKey::folder, folder);
  put(metadata, MetadataKey::isDir, flag(record.isDirectory));
  put(metadata, MetadataKey::projectRoot, record.projectRoot);
  put(metadata, MetadataKey::addedAt,
      record.added ? numberText(secondsSince1970(*record.added)) : std::string());
  putWhenPresent(metadata, MetadataKey::description, record.projectDescription);
  putWhenPresent(metadata, MetadataKey::domain, record.domain);
  putWhenPresent(metadata, kSenderKey, record.sender);
  putWhenPresent(metadata, MetadataKey::service, record.service);
  if (score) put(metadata, MetadataKey::contentMatchScore, numberText(*score));

  return SearchCandidate({
      .id = record.path,
      .type = SearchCandidateType::file,
      .title = record.name,
      .subtitle = subtitle(folder, record.service ? record.service : record.originApp),
      .path = Url::fromFilePath(record.path),
      .createdAt = record.created,
      .modifiedAt = record.modified,
      .metadata = std::move(metadata),
      .originApp = record.originApp,
      .sourceUrl = record.sourceURL,
  });
}

std::optional<SearchCandidate> candidateForPath(std::string_view givenPath,
                                               const DiskReaders& readers) {
  const std::string path(withoutTrailingSlashes(givenPath));
  const auto status = UserStorage::shared()->status(path);
  if (!status.value) return std::nullopt;
  const bool isDirectory = status.value->kind == UserStorage::Kind::folder;
  const std::optional<FileValues> values = readers.files.values(path);
  const FileProvenance provenance = provenanceFor(path, readers.provenance);

  const std::string folder = folderName(path);
  CandidateMetadata metadata;
  put(metadata, MetadataKey::folder, folder);
  put(metadata, MetadataKey::isDir, flag(isDirectory));
  putWhenPresent(metadata, MetadataKey::domain, provenance.domain);
  putWhenPresent(metadata, MetadataKey::service, provenance.friendlyName);

  return SearchCandidate({
      .id = path,
      .type = SearchCandidateType::file,
      .title = std::string(lastComponent(path)),
      .subtitle = subtitle(folder, provenance.friendlyName ? provenance.friendlyName
                                                           : provenance.originApp),
      .path = Url::fromFilePath(path),
      .createdAt = values ? values->created : std::nullopt,
      .modifiedAt = values ? values->modified : std::nullopt,
      .metadata = std::move(metadata),
      .originApp = provenance.originApp,
      .sourceUrl = provenance.sourceUrl,
  });
}

SearchCandidate projectCandidate(const FileRecord& matched, double score, std::string_view root,
                                 std::string_view description) {
  CandidateMetadata metadata;
  put(metadata, MetadataKey::isDir, "true");
  put(metadata, MetadataKey::projectRoot, std::string(root));
  put(metadata, MetadataKey::contentMatchScore, numberText(score));
  if (!description.empty()) put(metadata, MetadataKey::description, std::string(description));

  std::string text;
  if (matched.path == root) {
    text = std::string(kProjectSubtitle) + std::string(parentPath(root));
  } else {
    put(metadata, kMatchedItemKey, matched.name);
    text = std::string(kProjectMatchedSubtitle) + matched.name;
  }
  return SearchCandidate({
      .id = std::string(root),
      .type = SearchCandidateType::file,
      .title = std::string(lastComponent(root)),
      .subtitle = std::move(text),
      .path = Url::fromFilePath(root),
      .modifiedAt = matched.modified,
      .metadata = std::move(metadata),
  });
}

}  // namespace mivora::FileCandidates
