#pragma once

#include <memory>
#include <vector>

#include "core/shell/ApplicationSource.h"
#include "core/sources/ApplicationCandidateProvider.h"

namespace mivora {

// The applications of the application provider: the running ones first, then the installed
// ones that are not running.
class ProviderApplicationSource final : public ApplicationSource {
 public:
  explicit ProviderApplicationSource(std::shared_ptr<ApplicationCandidateProvider> provider);

  std::vector<SearchCandidate> applications() const override;

 private:
  std::shared_ptr<ApplicationCandidateProvider> provider_;
};

}  // namespace mivora
