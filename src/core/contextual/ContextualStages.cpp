#include "core/contextual/ContextualStages.h"

#include <memory>
#include <utility>

#include "core/contextual/BrowserEvidenceStages.h"
#include "core/contextual/CalendarMeetingStage.h"
#include "core/contextual/FileEvidenceStage.h"
#include "core/contextual/ObservedActivityStage.h"
#include "core/contextual/TimeAnchorStages.h"

namespace mivora::ContextualStages {

EnrichmentStages make(ContextStageServices services) {
  auto shared = std::make_shared<const ContextStageServices>(std::move(services));
  EnrichmentStages stages;
  stages.workSession = TimeAnchorStages::workSession;
  stages.observedActivity = ObservedActivityStage::observedActivity;
  stages.activityPeriod = TimeAnchorStages::activityPeriod;
  stages.calendarMeeting = CalendarMeetingStage::calendarMeeting;
  stages.previousSelection = TimeAnchorStages::previousSelection;
  stages.browserRange = TimeAnchorStages::browserRange;
  stages.statedPeriod = TimeAnchorStages::statedPeriod;
  stages.browserContext = BrowserEvidenceStages::browserContext;
  stages.website = [shared](const EnrichmentCall& call, EnrichmentState& state) {
    return BrowserEvidenceStages::website(call, state, shared->browserTabsEnabled);
  };
  stages.evidence = [shared](const EnrichmentCall& call, EnrichmentState& state) {
    return FileEvidenceStage::evidence(call, state, *shared);
  };
  return stages;
}

}  // namespace mivora::ContextualStages
