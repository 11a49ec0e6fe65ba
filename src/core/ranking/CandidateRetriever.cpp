#include "core/ranking/CandidateRetriever.h"

#include <algorithm>

#include "core/model/MetadataKey.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

bool isFolderRequest(const SearchIntent& intent) {
  return intent.objectType == SearchObjectType::folder ||
         intent.resourceType == ResourceType::file(FileCategory::folder);
}

bool meetsConstraints(const SearchCandidate& candidate, const SearchIntent& intent) {
  if (CandidateRetriever::isDirectAnswer(candidate.type())) return false;
  if (const auto& path = candidate.path()) {
    const std::string pathText = path->filePath();
    if (intent.folderHint && text::lowercased(pathText).find(
                                 text::lowercased(*intent.folderHint)) == std::string::npos) {
      return false;
    }
    if (intent.explicitFileType &&
        text::lowercased(path->pathExtension()) != text::lowercased(*intent.explicitFileType)) {
      return false;
    }
  }
  return candidate.localScore() >= CandidateRetriever::kMinimumScore;
}

bool isFolder(const SearchCandidate& candidate) {
  return candidate.metadataValue(std::string(MetadataKey::isDir)) == "true";
}

}  // namespace

bool CandidateRetriever::isDirectAnswer(SearchCandidateType type) {
  return std::find(directAnswerTypes.begin(), directAnswerTypes.end(), type) !=
         directAnswerTypes.end();
}

std::vector<SearchCandidate> CandidateRetriever::filterForReranking(
    const std::vector<SearchCandidate>& candidates, const SearchIntent& intent,
    std::optional<std::size_t> limit) const {
  const std::size_t poolSize = limit.value_or(maxRerankCandidates);
  if (candidates.size() < 2) return candidates;

  std::vector<SearchCandidate> pool;
  for (const SearchCandidate& candidate : candidates) {
    if (meetsConstraints(candidate, intent)) pool.push_back(candidate);
  }
  if (pool.size() < 2) {
    pool.clear();
    for (const SearchCandidate& candidate : candidates) {
      if (!isDirectAnswer(candidate.type())) pool.push_back(candidate);
    }
  }
  if (isFolderRequest(intent)) std::stable_partition(pool.begin(), pool.end(), isFolder);
  if (pool.size() > poolSize)
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(poolSize), pool.end());
  return pool;
}

}  // namespace mivora
