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
class SystemActionCapability final : public NamedCapability<SystemActionCapability> {
 public:
  using CleanUpRows =
      std::function<std::vector<SearchCandidate>(std::string_view query, const SearchIntent&)>;

  static constexpr const char* kId = "system_action";
  static constexpr const char* kDisplayName = "System Actions";

  // The provider's actions, and the clean-up rows of the Downloads folder from `cleanUpRows`.
  SystemActionCapability(std::shared_ptr<SystemActionCandidateProvider> provider,
                         CleanUpRows cleanUpRows);

  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& slots,
                                               const SearchContext& context,
                                               std::stop_token stop) const override;

 private:
  std::shared_ptr<SystemActionCandidateProvider> provider_;
  CleanUpRows cleanUpRows_;
};

}  // namespace mivora
