#include "core/intelligence/CodeSearchCapability.h"

#include "core/intelligence/CodeSearch.h"

namespace mivora {

CodeSearchCapability::CodeSearchCapability(StoreAccess store, SettingsAccess settings)
    : store_(std::move(store)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> CodeSearchCapability::fetchCandidates(std::string_view,
                                                                   const SearchIntent& intent,
                                                                   const CapabilitySlots&,
                                                                   const SearchContext&,
                                                                   std::stop_token) const {
  if (!settings_()->filesEnabled()) return {};
  if (CodeSearch::searchTerms(intent.keywords).empty()) return {};
  const std::shared_ptr<MivoraStore> store = store_();
  if (!store) return {};
  return CodeSearch::candidates(intent.keywords, std::nullopt, *store, kLimit);
}

void registerCodeSearchCapability(CapabilityRegistry& registry,
                                  CodeSearchCapability::StoreAccess store,
                                  CodeSearchCapability::SettingsAccess settings) {
  registry.registerCapability(
      std::make_shared<CodeSearchCapability>(std::move(store), std::move(settings)));
}

}  // namespace mivora
