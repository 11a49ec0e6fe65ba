#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/contextual/ContextSourceOptions.h"
#include "core/contextual/ContextSourceReaders.h"
#include "core/model/ContextualMivora.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"
#include "platform/Calendar.h"

namespace mivora {

// The arguments of one enrichment call, as its stages see them. Refers to the caller's values,
// which outlive the call.
struct EnrichmentCall {
  const ContextualMivora& plan;
  // The results the caller already has: unchanged in the early exits, merged behind the
  // contextual results otherwise.
  const std::vector<SearchCandidate>& baseline;
  // The time of a previous search selection that matched the question.
  std::optional<Date> anchor;
  const ContextSourceOptions& options;
  // The reference time of the question; every default range ends at it.
  Date now;
  const ContextSourceReaders& readers;
  // The user's calendar, for meeting ranges and relation intervals.
  const Calendar& calendar;
  // The caller's cancellation; readers are handed it.
  std::stop_token stop;
};

}  // namespace mivora
