#include "core/sources/ClipboardCapability.h"

#include <utility>

#include "core/model/UserSettings.h"

namespace mivora {

ClipboardCapability::ClipboardCapability(ProviderAccess provider)
    : provider_(std::move(provider)) {}

std::vector<SearchCandidate> ClipboardCapability::fetchCandidates(std::string_view,
                                                                  const SearchIntent&,
                                                                  const CapabilitySlots&,
                                                                  const SearchContext&,
                                                                  std::stop_token) const {
  if (!UserSettings::shared()->clipboardEnabled()) return {};
  return provider_()->fetchCandidates();
}

}  // namespace mivora
