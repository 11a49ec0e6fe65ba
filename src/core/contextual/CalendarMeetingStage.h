#pragma once

#include <optional>
#include <string_view>

#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/EnrichmentCall.h"
#include "core/contextual/EnrichmentState.h"
#include "core/model/CalendarContextResult.h"

// The calendar meeting anchor: the one event of the meeting range that the question names
// anchors it. Several events end the call for any question; a reader notice or no event end a
// meeting question, while a context question goes on to the next anchor. The pipeline's
// thread.
namespace mivora::CalendarMeetingStage {

inline constexpr std::string_view noMeetingNotice =
    "No matching calendar event found; try its title or date";
inline constexpr std::string_view severalMeetingsSuffix =
    " calendar events match; add a title or start time";

// The phrase of the relation for a meeting anchor ("during scheduled event", …).
std::string_view timingText(ContextualMivora::Relation relation);

std::optional<ContextSearchResult> calendarMeeting(const EnrichmentCall& call,
                                                   EnrichmentState& state,
                                                   const CalendarContextResult& answer);

}  // namespace mivora::CalendarMeetingStage
