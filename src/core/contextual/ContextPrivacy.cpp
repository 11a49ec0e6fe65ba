#include "core/contextual/ContextPrivacy.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "core/model/HiddenFileTitle.h"
#include "core/model/MetadataKey.h"
#include "core/model/Url.h"

namespace mivora::ContextPrivacy {
namespace {

bool allowsOptionalPath(const std::optional<std::string>& path, const IndexPolicy& policy) {
  return !path || path->empty() || allowsPath(*path, policy);
}

bool allowsOptionalTitle(const std::optional<std::string>& title, const IndexPolicy& policy) {
  return !title || allowsTitle(*title, policy);
}

bool allowsOptionalAddress(const std::optional<std::string>& address, const IndexPolicy& policy) {
  return !address || allowsAddress(*address, policy);
}

// A project folder is not a file: only its exclusion counts.
bool allowsFolder(const std::optional<std::string>& folder, const IndexPolicy& policy) {
  return !folder || folder->empty() || !policy.excludesAnyFormOf(*folder);
}

}  // namespace

bool allowsPath(std::string_view path, const IndexPolicy& policy) {
  if (policy.excludesAnyFormOf(path)) return false;
  return !policy.hidesContent(std::filesystem::path(path).filename().string());
}

bool allowsTitle(std::string_view title, const IndexPolicy& policy) {
  // The whole title, or one of its words, names the file ("id_rsa — Viewer", "Editing .env").
  return !titleNamesHiddenFile(policy, title);
}

bool allowsAddress(std::string_view address, const IndexPolicy& policy) {
  const std::optional<Url> url = Url::parse(address);
  return !url || !url->isFileUrl() || allowsPath(url->filePath(), policy);
}

bool allows(const MivoraActivity& activity, const IndexPolicy& policy) {
  return allowsOptionalPath(activity.documentPath, policy) &&
         allowsOptionalTitle(activity.title, policy) && allowsOptionalAddress(activity.url, policy);
}

bool allows(const ActivitySegment& segment, const IndexPolicy& policy) {
  return allowsFolder(segment.projectRoot, policy) && allowsOptionalTitle(segment.title, policy);
}

bool allows(const ActivityFrame& frame, const IndexPolicy& policy) {
  return allowsFolder(frame.projectRoot, policy) &&
         allowsOptionalPath(frame.documentPath, policy) &&
         allowsOptionalTitle(frame.title, policy) && allowsOptionalAddress(frame.url, policy);
}

bool allows(const TabRecord& tab, const IndexPolicy& policy) {
  return allowsTitle(tab.title, policy) && allowsAddress(tab.url, policy);
}

bool allows(const SearchCandidate& candidate, const IndexPolicy& policy) {
  if (candidate.path() && candidate.path()->isFileUrl() &&
      !allowsPath(candidate.path()->filePath(), policy)) {
    return false;
  }
  return allowsTitle(candidate.title(), policy) &&
         allowsOptionalTitle(candidate.windowTitle(), policy) &&
         allowsOptionalAddress(candidate.sourceUrl(), policy) &&
         allowsFolder(candidate.metadataValue(std::string(MetadataKey::projectRoot)), policy);
}

}  // namespace mivora::ContextPrivacy
