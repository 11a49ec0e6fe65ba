#include "core/shell/ProviderApplicationSource.h"

#include <utility>

namespace mivora {

ProviderApplicationSource::ProviderApplicationSource(
    std::shared_ptr<ApplicationCandidateProvider> provider)
    : provider_(std::move(provider)) {}

std::vector<SearchCandidate> ProviderApplicationSource::applications() const {
  return provider_->fetchCandidates(SearchIntent({}));
}

}  // namespace mivora
