#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/browser/BrowserHistoryResult.h"
#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/EnrichmentCall.h"
#include "core/contextual/EnrichmentState.h"

// Browser history as evidence: a short burst of visits matching a context question anchors it,
// and web questions are answered from the visits, the pages the recorder saw and the tabs open
// at the time. The pipeline's thread.
namespace mivora::BrowserEvidenceStages {

// Visits further apart than this are several browsing contexts.
inline constexpr std::chrono::seconds burstGap{1800};
// The visits a web question keeps when it asks for no number.
inline constexpr std::size_t visitLimit = 200;
// The pages the any-word fallback keeps.
inline constexpr std::size_t closestPageLimit = 20;

inline constexpr std::string_view scatteredNotice =
    "Several or incomplete browser contexts match; narrow the date or topic";
inline constexpr std::string_view closestPagesSuffix =
    " \u00b7 no page had every word; closest matches";
inline constexpr std::string_view noVisitsSuffix = " \u00b7 no recorded visits matched";

// The visits (newest first) of a context question: none change nothing; one burst without
// notices anchors it; scattered visits or any notice end the call with the baseline.
std::optional<ContextSearchResult> browserContext(const EnrichmentCall& call,
                                                  EnrichmentState& state,
                                                  const BrowserHistoryResult& answer);

// The website path, browser history allowed: visits, then page frames and tabs when activity
// is recorded (tabs only when `tabsEnabled` answers true or the question asks for tabs),
// merged before the baseline in the question's order.
ContextSearchResult website(const EnrichmentCall& call, EnrichmentState& state,
                            const std::function<bool()>& tabsEnabled);

}  // namespace mivora::BrowserEvidenceStages
