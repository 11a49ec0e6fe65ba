#include "core/sources/ClipboardCapability.h"

#include <utility>
#include <vector>

#include "core/model/UserSettings.h"

namespace mivora {

ClipboardCapability::ClipboardCapability(ProviderAccess provider,
                                         std::shared_ptr<UserSettings> settings)
    : provider_(std::move(provider)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> ClipboardCapability::answer(const CapabilityRequest& request) const {
  if (!settings_->clipboardEnabled()) return {};
  std::vector<SearchCandidate> copies = provider_()->fetchCandidates();
  // "what I copied yesterday": the copies of that period, not today's shown for it.
  if (const auto& period = request.intent.timeRange) {
    std::erase_if(copies, [&](const SearchCandidate& copy) {
      return !copy.createdAt() || !period->contains(*copy.createdAt());
    });
  }
  return copies;
}

}  // namespace mivora
