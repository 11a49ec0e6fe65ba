#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/model/NamedCapability.h"
#include "core/sources/ClipboardCandidateProvider.h"

namespace mivora {

class UserSettings;

// The clipboard history as one of the registry's sources: the newest copies, those of the
// request's period when it names one, unless the user switched clipboard results off. Immutable; any number of calls may run
// at once.
class ClipboardCapability final : public NamedCapability<"clipboard", "Clipboard History"> {
 public:
  using ProviderAccess = std::function<std::shared_ptr<ClipboardCandidateProvider>()>;

  // The provider's copies while `settings` has clipboard results on.
  ClipboardCapability(ProviderAccess provider, std::shared_ptr<UserSettings> settings);

  // Of the intent only its time range counts; query, slots and context make no difference.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

 private:
  ProviderAccess provider_;
  std::shared_ptr<UserSettings> settings_;
};

}  // namespace mivora
