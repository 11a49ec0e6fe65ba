#include "core/files/FileSearchCapability.h"

namespace mivora {

FileSearchCapability::FileSearchCapability(ProviderAccess provider, SettingsAccess settings)
    : provider_(std::move(provider)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> FileSearchCapability::fetchCandidates(std::string_view,
                                                                   const SearchIntent& intent,
                                                                   const CapabilitySlots&,
                                                                   const SearchContext&,
                                                                   std::stop_token stop) const {
  if (!settings_()->filesEnabled()) return {};
  return provider_().fetchCandidates(intent, std::move(stop));
}

void registerFileSearchCapability(CapabilityRegistry& registry,
                                  FileSearchCapability::ProviderAccess provider,
                                  FileSearchCapability::SettingsAccess settings) {
  registry.registerCapability(
      std::make_shared<FileSearchCapability>(std::move(provider), std::move(settings)));
}

}  // namespace mivora
