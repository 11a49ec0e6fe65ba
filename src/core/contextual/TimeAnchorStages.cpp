#include "core/contextual/TimeAnchorStages.h"

#include <algorithm>
#include <string>

#include "core/contextual/ContextMatching.h"
#include "core/contextual/ContextualEnrichment.h"
#include "core/contextual/ContextualPlan.h"
#include "core/model/EnumText.h"

namespace mivora::TimeAnchorStages {

void workSession(const EnrichmentCall& call, EnrichmentState& state,
                 const std::vector<ActivitySegment>& segments) {
  std::vector<ActivitySegment> session = ContextMatching::latestCluster(segments);
  if (session.empty()) return;
  const ActivitySegment& newest = session.front();
  const ActivitySegment& oldest = session.back();
  const std::string place = newest.place();
  const MivoraMeeting span{place, oldest.start, newest.end};
  state.anchorInterval = ContextualPlan::interval(call.plan, span, call.calendar);
  state.timingText = std::string(toString(call.plan.relation)) + " recorded work on " + place;
  state.notice = place + " \u00b7 " + newest.app + " \u00b7 " +
                 ContextMatching::span(oldest.start, newest.end) + " \u00b7 recorded session";
  state.sessionCluster = std::move(session);
}

void anchorInRecordedPeriod(const EnrichmentCall& call, EnrichmentState& state) {
  if (!call.plan.intent.timeRange) return;
  state.anchorInterval = call.plan.intent.timeRange;
  state.timingText = std::string(recordedPeriodTiming);
  state.notice = std::string(recordedPeriodNotice);
}

void activityPeriod(const EnrichmentCall& call, EnrichmentState& state) {
  anchorInRecordedPeriod(call, state);
}

void previousSelection(const EnrichmentCall& call, EnrichmentState& state) {
  if (!call.anchor || *call.anchor - selectionMargin > call.now) return;
  state.anchorInterval =
      DateInterval{*call.anchor - selectionMargin, std::min(*call.anchor + selectionMargin, call.now)};
  state.timingText = std::string(selectionTiming);
  state.notice = std::string(selectionNotice);
}

void browserRange(const EnrichmentCall& call, EnrichmentState& state) {
  state.anchorInterval = call.plan.intent.timeRange.value_or(
      DateInterval{call.now - ContextualSearch::kDefaultRange, call.now});
  state.notice = "Recorded browser visits \u00b7 most recent " +
                 std::to_string(call.plan.requestedLimit.value_or(defaultVisitCount)) + " matches";
}

void statedPeriod(const EnrichmentCall& call, EnrichmentState& state) {
  if (state.anchorInterval || !call.plan.intent.timeRange) return;
  state.anchorInterval = call.plan.intent.timeRange;
  state.timingText = std::string(statedPeriodTiming);
}

}  // namespace mivora::TimeAnchorStages
