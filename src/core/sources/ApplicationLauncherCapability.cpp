#include "core/sources/ApplicationLauncherCapability.h"

#include <utility>

#include "core/model/UserSettings.h"

namespace mivora {

ApplicationLauncherCapability::ApplicationLauncherCapability(ProviderAccess provider,
                                                             std::shared_ptr<UserSettings> settings)
    : provider_(std::move(provider)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> ApplicationLauncherCapability::answer(
    const CapabilityRequest& request) const {
  if (!settings_->applicationsEnabled()) return {};
  return provider_()->fetchCandidates(request.intent);
}

}  // namespace mivora
