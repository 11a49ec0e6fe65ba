#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "core/contextual/EnrichmentCall.h"
#include "core/contextual/EnrichmentState.h"
#include "core/store/ActivitySegment.h"

// The anchor stages that need no reading of their own, and the work session: a recorded
// session, the stated period of an apps question, a previous search selection, the browser
// range and the stated period. Each fills an absent anchor interval with its timing text and
// notice; the work session also keeps its segments. The pipeline's thread.
namespace mivora::TimeAnchorStages {

// The margin around a previous selection.
inline constexpr std::chrono::seconds selectionMargin{1800};
// The browser notice's count when the question names none.
inline constexpr int defaultVisitCount = 200;

inline constexpr std::string_view recordedPeriodTiming = "during recorded activity period";
inline constexpr std::string_view recordedPeriodNotice =
    "Recorded activity \u00b7 grouped into local work sessions";
inline constexpr std::string_view selectionTiming = "near a previous search selection";
inline constexpr std::string_view selectionNotice =
    "Within 30 min of a matching search selection \u00b7 work session inferred";
inline constexpr std::string_view statedPeriodTiming = "during specified period";

// The latest session of the segments (newest first) anchors the question: the relation's
// interval around it, "<relation> recorded work on <place>", and "<place> · <app> · <span> ·
// recorded session".
void workSession(const EnrichmentCall& call, EnrichmentState& state,
                 const std::vector<ActivitySegment>& segments);
// An apps question without context terms: its stated period, when it names one.
void activityPeriod(const EnrichmentCall& call, EnrichmentState& state);
// Half an hour either side of the selection, ending at now at the latest. A selection more
// than the margin after now would end the interval before its start; it is left alone.
void previousSelection(const EnrichmentCall& call, EnrichmentState& state);
// A browser question: its range (the past week without one) and the count of visits wanted.
void browserRange(const EnrichmentCall& call, EnrichmentState& state);
// Any other question that names a period, while nothing anchors it.
void statedPeriod(const EnrichmentCall& call, EnrichmentState& state);

// The stated period as the anchor, as the apps and recent-activity questions take it.
void anchorInRecordedPeriod(const EnrichmentCall& call, EnrichmentState& state);

}  // namespace mivora::TimeAnchorStages
