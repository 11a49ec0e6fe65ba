#include "core/shell/LiveContextualSearch.h"

#include <utility>

#include "core/contextual/ContextualEnrichment.h"
#include "core/contextual/ContextualPlan.h"

namespace mivora {

LiveContextualSearch::LiveContextualSearch(ContextSourceReaders readers, EnrichmentStages stages)
    : readers_(std::move(readers)), stages_(std::move(stages)) {}

std::optional<Date> LiveContextualSearch::anchor(const ContextualMivora& request,
                                                 const std::vector<ChoiceRecord>& choices,
                                                 Date now) {
  return ContextualPlan::anchor(request, choices, now);
}

ContextSearchResult LiveContextualSearch::enrich(const ContextualMivora& request,
                                                 const std::vector<SearchCandidate>& baseline,
                                                 std::optional<Date> anchor,
                                                 const ContextSourceOptions& options, Date now,
                                                 std::stop_token stop) {
  return ContextualSearch::enrich(request, baseline, anchor, options, now, readers_,
                                  std::move(stop), stages_);
}

}  // namespace mivora
