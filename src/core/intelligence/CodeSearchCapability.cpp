#include "core/intelligence/CodeSearchCapability.h"

#include "core/intelligence/CodeSearch.h"

namespace mivora {

CodeSearchCapability::CodeSearchCapability(StoreAccess store, SettingsAccess settings)
    : store_(std::move(store)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> CodeSearchCapability::answer(const CapabilityRequest& request) const {
  if (!settings_()->filesEnabled()) return {};
  if (CodeSearch::searchTerms(request.intent.keywords).empty()) return {};
  const std::shared_ptr<MivoraStore> store = store_();
  if (!store) return {};
  return CodeSearch::candidates(request.intent.keywords, std::nullopt, *store, kLimit);
}

void registerCodeSearchCapability(CapabilityRegistry& registry,
                                  CodeSearchCapability::StoreAccess store,
                                  CodeSearchCapability::SettingsAccess settings) {
  registry.registerCapability(
      std::make_shared<CodeSearchCapability>(std::move(store), std::move(settings)));
}

}  // namespace mivora
