#include "core/sources/ApplicationLauncherCapability.h"

#include <utility>

#include "core/model/UserSettings.h"

namespace mivora {

ApplicationLauncherCapability::ApplicationLauncherCapability(ProviderAccess provider,
                                                             std::shared_ptr<UserSettings> settings)
    : provider_(std::move(provider)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> ApplicationLauncherCapability::fetchCandidates(
    std::string_view, const SearchIntent& intent, const CapabilitySlots&, const SearchContext&,
    std::stop_token) const {
  if (!settings_->applicationsEnabled()) return {};
  return provider_()->fetchCandidates(intent);
}

}  // namespace mivora
