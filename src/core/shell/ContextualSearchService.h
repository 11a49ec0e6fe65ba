#pragma once

#include <optional>
#include <stop_token>
#include <vector>

#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/ContextSourceOptions.h"
#include "core/model/ChoiceRecord.h"
#include "core/model/ContextualMivora.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

namespace mivora {

// What the launcher asks of contextual search (`LiveContextualSearch` in the program). Blocking;
// off the main thread.
class ContextualSearchService {
 public:
  virtual ~ContextualSearchService() = default;
  // The time of a remembered choice whose query held the request's anchor terms.
  virtual std::optional<Date> anchor(const ContextualMivora& request,
                                     const std::vector<ChoiceRecord>& choices, Date now) = 0;
  // Ends early, with what it has, once `stop` is requested (a newer query replaced the
  // search); the readers it calls are handed `stop` too.
  virtual ContextSearchResult enrich(const ContextualMivora& request,
                                     const std::vector<SearchCandidate>& baseline,
                                     std::optional<Date> anchor,
                                     const ContextSourceOptions& options, Date now,
                                     std::stop_token stop) = 0;
};

}  // namespace mivora
