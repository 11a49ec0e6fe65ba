#include "core/files/FileSearchCapability.h"

namespace mivora {

FileSearchCapability::FileSearchCapability(ProviderAccess provider, SettingsAccess settings)
    : provider_(std::move(provider)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> FileSearchCapability::answer(const CapabilityRequest& request) const {
  if (!settings_()->filesEnabled()) return {};
  return provider_().fetchCandidates(request.intent, request.stop);
}

void registerFileSearchCapability(CapabilityRegistry& registry,
                                  FileSearchCapability::ProviderAccess provider,
                                  FileSearchCapability::SettingsAccess settings) {
  registry.registerCapability(
      std::make_shared<FileSearchCapability>(std::move(provider), std::move(settings)));
}

}  // namespace mivora
