#include "core/shell/ActionSafetyGuard.h"

#include <string>

#include "core/model/MetadataKey.h"

namespace mivora::ActionSafetyGuard {

bool isDestructive(SearchAction action) { return action == SearchAction::purgeDownloads; }

bool isDestructive(const SearchCandidate& candidate) {
  const auto action = candidate.metadataValue(std::string(MetadataKey::action));
  return action == "trash_file" || action == "purge_downloads";
}

}  // namespace mivora::ActionSafetyGuard
