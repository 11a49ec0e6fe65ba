#include "core/contextual/CalendarMeetingStage.h"

#include <string>
#include <utility>
#include <vector>

#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextualPlan.h"

namespace mivora::CalendarMeetingStage {
namespace {

using Kind = ContextualMivora::Kind;

ContextSearchResult ending(const EnrichmentCall& call, std::string notice,
                           ContextDiagnostic diagnostic) {
  return ContextSearchResult{call.baseline, std::move(notice), {}, {diagnostic}};
}

// "Design review · Dec 13, 2026, 2:15 PM–2:45 PM · during scheduled event".
std::string meetingNotice(const MivoraMeeting& meeting, std::string_view timing) {
  return meeting.title + " \u00b7 " + ContextDateText::mediumDateShortTime(meeting.start) +
         "\u2013" + ContextDateText::shortTime(meeting.end) + " \u00b7 " + std::string(timing);
}

}  // namespace

std::string_view timingText(ContextualMivora::Relation relation) {
  switch (relation) {
    case ContextualMivora::Relation::during: return "during scheduled event";
    case ContextualMivora::Relation::before: return "before scheduled event, same day";
    case ContextualMivora::Relation::after: return "after scheduled event, same day";
    case ContextualMivora::Relation::around: return "within 30 min of scheduled event";
  }
  return "during scheduled event";
}

std::optional<ContextSearchResult> calendarMeeting(const EnrichmentCall& call,
                                                   EnrichmentState& state,
                                                   const CalendarContextResult& answer) {
  const bool meetingQuestion = call.plan.kind == Kind::meeting;
  if (meetingQuestion && answer.notice) {
    return ending(call, *answer.notice, ContextDiagnostic::permissionUnavailable);
  }
  const std::vector<MivoraMeeting> matches =
      ContextualPlan::matchingMeetings(call.plan, answer.meetings, call.calendar);
  if (matches.size() > 1) {
    return ending(call, std::to_string(matches.size()) + std::string(severalMeetingsSuffix),
                  ContextDiagnostic::ambiguousMatches);
  }
  if (matches.empty()) {
    if (meetingQuestion) return ending(call, std::string(noMeetingNotice), ContextDiagnostic::noEvidence);
    return std::nullopt;
  }
  const MivoraMeeting& meeting = matches.front();
  const std::string_view timing = timingText(call.plan.relation);
  state.anchorInterval = ContextualPlan::interval(call.plan, meeting, call.calendar);
  state.timingText = std::string(timing);
  state.notice = meetingNotice(meeting, timing);
  return std::nullopt;
}

}  // namespace mivora::CalendarMeetingStage
