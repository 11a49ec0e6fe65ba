#include "core/ranking/WebSearchFallback.h"

#include <algorithm>
#include <string>

#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/model/SourceMetadataKeys.h"

namespace mivora::WebSearchFallback {

bool isWebSearch(const SearchCandidate& candidate) {
  return MetadataValue::isFlagSet(candidate.metadataValue(std::string(MetadataKey::webSearch)));
}

void keepLast(std::vector<SearchCandidate>& ranked) {
  std::ranges::stable_partition(ranked,
                                [](const SearchCandidate& row) { return !isWebSearch(row); });
}

}  // namespace mivora::WebSearchFallback
