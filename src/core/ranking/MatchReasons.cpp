#include "core/ranking/MatchReasons.h"

#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"

namespace mivora::MatchReasons {
namespace {

std::vector<std::string> storedTags(const SearchCandidate& candidate) {
  const auto why = candidate.metadataValue(std::string(MetadataKey::why));
  return MetadataValue::splitList(why.value_or(""), MetadataValue::kTagSeparator);
}

bool canBeTag(std::string_view tag) {
  return !tag.empty() && tag.find(MetadataValue::kTagSeparator) == std::string_view::npos;
}

}  // namespace

SearchCandidate adding(std::string_view tag, SearchCandidate candidate) {
  const std::string cleaned =
      MetadataValue::joinList(storedTags(candidate), MetadataValue::kTagSeparator);
  candidate.metadata()[std::string(MetadataKey::why)] =
      canBeTag(tag) ? MetadataValue::addingReasonTag(cleaned, tag) : cleaned;
  return candidate;
}

}  // namespace mivora::MatchReasons
