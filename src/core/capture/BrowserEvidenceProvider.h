#pragma once

#include <vector>

#include "core/browser/BrowserProfile.h"
#include "core/capture/EvidenceProvider.h"
#include "core/model/IndexPolicy.h"

namespace mivora {

// Browser-history visits as evidence records ("visited", a web page, `browserHistory`,
// `browserVisit`). Only the query's range and terms are applied; the history reader bounds
// the number of visits. A query without a range finds nothing.
class BrowserEvidenceProvider final : public EvidenceProvider {
 public:
  BrowserEvidenceProvider(std::vector<BrowserProfile> profiles, IndexPolicy policy);

  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) override;

 private:
  std::vector<BrowserProfile> profiles_;
  IndexPolicy policy_;
};

}  // namespace mivora
