#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/CalendarContextResult.h"
#include "core/model/ChoiceRecord.h"
#include "core/model/ContextualMivora.h"
#include "core/model/SearchCandidate.h"
#include "core/ranking/AnchorEvidence.h"
#include "core/runtime/Date.h"
#include "platform/Calendar.h"

// What a contextual question (`ContextualMivora`) means in time: where to look for its
// meetings, which meetings it names, the interval its relation cuts around an anchor, and the
// anchor learnt from the user's earlier choices. Pure, except that `anchor` reads the shared
// query lexicon; any thread.
namespace mivora::ContextualPlan {

// How many earlier choices `anchor` examines, newest first.
inline constexpr std::size_t historyLimit = 100;
// The grouping width of `anchor`, the margin of "around" and the window of `evidence`.
inline constexpr std::chrono::seconds proximity = AnchorEvidence::proximity;
// The default look-back of a question that names no period.
inline constexpr std::chrono::seconds pastWeek{604'800};
// Earlier queries are compared by their first this many characters.
inline constexpr std::size_t queryLimit = 256;

// The question's period when it names one; else today in the calendar when it names an hour,
// else the past week up to now.
DateInterval meetingRange(const ContextualMivora& plan, Date now, const Calendar& calendar);

// The meetings, in their order, that last longer than nothing, whose titles hold every context
// term as a word, and, when the question names an hour, that start at that hour and minute
// (minute 0 when none is named).
std::vector<MivoraMeeting> matchingMeetings(const ContextualMivora& plan,
                                            std::span<const MivoraMeeting> meetings,
                                            const Calendar& calendar);

// The interval the relation cuts around a meeting (or any anchor span): during → the meeting;
// before → from the start of its day to its start; after → from its end to the next midnight;
// around → the meeting widened by `proximity` on each side.
DateInterval interval(const ContextualMivora& plan, const MivoraMeeting& meeting,
                      const Calendar& calendar);

// The time of the latest of the earlier choices (newest first) whose query holds every anchor
// term as a word and no relation word, made at most a week before now (never after it) and
// inside the question's period; none when the matching choices lie more than `proximity`
// apart, when none matches, or when the plan has no anchor terms.
std::optional<Date> anchor(const ContextualMivora& plan, std::span<const ChoiceRecord> choices,
                           Date now);

// The reason tag of a candidate near an anchor time; ranking's own rule.
inline std::optional<std::string_view> evidence(const SearchCandidate& candidate, Date anchor) {
  return AnchorEvidence::evidence(candidate, anchor);
}

}  // namespace mivora::ContextualPlan
