#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/ContextSourceOptions.h"
#include "core/contextual/ContextSourceReaders.h"
#include "core/contextual/EnrichmentStages.h"
#include "core/model/ContextualMivora.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"
#include "platform/Calendar.h"

namespace mivora::ContextualSearch {

// The early exits' notices.
inline constexpr std::string_view kEnableCalendarNotice =
    "Enable Calendar context in Settings \u2192 Search";
inline constexpr std::string_view kEnableBrowserHistorySuffix =
    " \u00b7 enable browser history in Settings \u2192 Search";

// The default ranges of the pipeline's reads.
inline constexpr std::chrono::seconds kDefaultRange{604'800};        // seven days
inline constexpr std::chrono::seconds kRecentActivityRange{7'200};  // two hours

// Answers a contextual question: finds a time anchor for the plan, gathers what recorded
// evidence places in it and returns it with a notice, explanations and diagnostics. Never
// fails: a switched-off source, a missing anchor or a cancelled call ends early with the
// baseline unchanged. The stages run one after another on the caller's thread, so at most one
// reader call is outstanding; cancellation is looked at once, after the anchor stages.
ContextSearchResult enrich(const ContextualMivora& plan,
                           const std::vector<SearchCandidate>& baseline,
                           std::optional<Date> anchor, const ContextSourceOptions& options,
                           Date now, const ContextSourceReaders& readers,
                           std::stop_token stop = {},
                           const EnrichmentStages& stages = EnrichmentStages::standard(),
                           const Calendar* calendar = nullptr);

}  // namespace mivora::ContextualSearch
