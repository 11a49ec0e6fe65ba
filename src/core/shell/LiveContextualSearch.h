#pragma once

#include <optional>
#include <vector>

#include "core/contextual/ContextSourceReaders.h"
#include "core/contextual/EnrichmentStages.h"
#include "core/shell/ContextualSearchService.h"

namespace mivora {

// The launcher's contextual search: the anchor learnt from earlier choices, and the enrichment
// pipeline over the readers and stages it was made with. Immutable; any thread.
class LiveContextualSearch final : public ContextualSearchService {
 public:
  LiveContextualSearch(ContextSourceReaders readers, EnrichmentStages stages);

  std::optional<Date> anchor(const ContextualMivora& request,
                             const std::vector<ChoiceRecord>& choices, Date now) override;
  ContextSearchResult enrich(const ContextualMivora& request,
                             const std::vector<SearchCandidate>& baseline,
                             std::optional<Date> anchor, const ContextSourceOptions& options,
                             Date now, std::stop_token stop) override;

 private:
  const ContextSourceReaders readers_;
  const EnrichmentStages stages_;
};

}  // namespace mivora
