#include "core/sources/SystemActionCapability.h"

#include <utility>

namespace mivora {

SystemActionCapability::SystemActionCapability(
    std::shared_ptr<SystemActionCandidateProvider> provider, CleanUpRows cleanUpRows)
    : provider_(std::move(provider)), cleanUpRows_(std::move(cleanUpRows)) {}

std::vector<SearchCandidate> SystemActionCapability::answer(
    const CapabilityRequest& request) const {
  const SearchIntent& intent = request.intent;
  if (intent.action == SearchAction::purgeDownloads) return cleanUpRows_(intent.rawQuery, intent);
  return provider_->fetchCandidates(intent);
}

}  // namespace mivora
