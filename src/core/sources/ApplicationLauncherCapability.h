#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/model/NamedCapability.h"
#include "core/sources/ApplicationCandidateProvider.h"

namespace mivora {

class UserSettings;

// The applications as one of the registry's sources: every running and installed application,
// unless the user switched application results off. Immutable; any number of calls may run at
// once.
class ApplicationLauncherCapability final
    : public NamedCapability<"app_launcher", "Application Launcher"> {
 public:
  using ProviderAccess = std::function<std::shared_ptr<ApplicationCandidateProvider>()>;

  // The provider's rows while `settings` has application results on.
  ApplicationLauncherCapability(ProviderAccess provider, std::shared_ptr<UserSettings> settings);

  // The provider's candidates for the intent; query, slots and context make no difference.
  // Switched off, the provider is not asked.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

 private:
  ProviderAccess provider_;
  std::shared_ptr<UserSettings> settings_;
};

}  // namespace mivora
