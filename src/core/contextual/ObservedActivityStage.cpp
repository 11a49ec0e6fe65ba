#include "core/contextual/ObservedActivityStage.h"

#include <algorithm>
#include <string>

#include "core/contextual/ContextualPlan.h"
#include "core/contextual/TimeAnchorStages.h"
#include "core/model/EnumText.h"

namespace mivora::ObservedActivityStage {
namespace {

// The date of the oldest observation of the newest burst; `newestFirst` is not empty.
Date burstStart(const std::vector<MivoraActivity>& newestFirst) {
  Date previous = newestFirst.front().date;
  for (const MivoraActivity& observation : newestFirst) {
    if (previous - observation.date > burstGap) break;
    previous = observation.date;
  }
  return previous;
}

}  // namespace

void observedActivity(const EnrichmentCall& call, EnrichmentState& state,
                      const std::vector<MivoraActivity>& observations) {
  if (&observations != &state.activityObservations) state.activityObservations = observations;
  if (call.plan.contextTerms.empty() && call.plan.intent.timeRange) {
    TimeAnchorStages::anchorInRecordedPeriod(call, state);
    return;
  }
  std::vector<MivoraActivity>& newestFirst = state.activityObservations;
  if (newestFirst.empty()) return;
  std::ranges::stable_sort(newestFirst, [](const MivoraActivity& a, const MivoraActivity& b) {
    return a.date > b.date;
  });
  const MivoraMeeting span{"Observed activity", burstStart(newestFirst),
                           newestFirst.front().date + spanTail};
  state.anchorInterval = ContextualPlan::interval(call.plan, span, call.calendar);
  state.timingText = std::string(toString(call.plan.relation)) +
                     " matching app/document observations (10-second sampling)";
  state.notice = std::string(observedNotice);
}

}  // namespace mivora::ObservedActivityStage
