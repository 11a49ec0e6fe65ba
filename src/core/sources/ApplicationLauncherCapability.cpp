#include "core/sources/ApplicationLauncherCapability.h"

#include <utility>

#include "core/model/UserSettings.h"

namespace mivora {

ApplicationLauncherCapability::ApplicationLauncherCapability(ProviderAccess provider)
    : provider_(std::move(provider)) {}

std::vector<SearchCandidate> ApplicationLauncherCapability::fetchCandidates(
    std::string_view, const SearchIntent& intent, const CapabilitySlots&, const SearchContext&,
    std::stop_token) const {
  if (!UserSettings::shared()->applicationsEnabled()) return {};
  return provider_()->fetchCandidates(intent);
}

}  // namespace mivora
