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
class ApplicationLauncherCapability final : public NamedCapability<ApplicationLauncherCapability> {
 public:
  using ProviderAccess = std::function<std::shared_ptr<ApplicationCandidateProvider>()>;

  static constexpr const char* kId = "app_launcher";
  static constexpr const char* kDisplayName = "Application Launcher";

  // The provider's rows while `settings` has application results on.
  ApplicationLauncherCapability(ProviderAccess provider, std::shared_ptr<UserSettings> settings);

  // The provider's candidates for the intent; query, slots and context make no difference.
  // Switched off, the provider is not asked.
  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& slots,
                                               const SearchContext& context,
                                               std::stop_token stop) const override;

 private:
  ProviderAccess provider_;
  std::shared_ptr<UserSettings> settings_;
};

}  // namespace mivora
