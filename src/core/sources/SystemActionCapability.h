#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/NamedCapability.h"
#include "core/sources/SystemActionCandidateProvider.h"

namespace mivora {

// The system actions as one of the registry's sources: a downloads clean-up request gets the
// clean-up rows and nothing else; any other request the calculation, toggle and shortcut rows.
// Reads only the intent. Immutable; any number of calls may run at once.
class SystemActionCapability final : public NamedCapability<"system_action", "System Actions"> {
 public:
  using CleanUpRows =
      std::function<std::vector<SearchCandidate>(std::string_view query, const SearchIntent&)>;

  // The provider's actions, and the clean-up rows of the Downloads folder from `cleanUpRows`.
  SystemActionCapability(std::shared_ptr<SystemActionCandidateProvider> provider,
                         CleanUpRows cleanUpRows);

  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

 private:
  std::shared_ptr<SystemActionCandidateProvider> provider_;
  CleanUpRows cleanUpRows_;
};

}  // namespace mivora
