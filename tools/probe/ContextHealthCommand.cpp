// mivora-probe context-health
// How the context sources stand for the user whose settings and stores the environment names:
// the switches, screen-capture and calendar access, the newest evidence, the evidence and
// timeline counts, readable browser history, the messages of sources that cannot work, and
// whether capture may look now ("capture": "Recording", "Off", or the privacy gate's
// "Paused · …" as the on-screen text capture's status shows it).
#include "app/context/LiveServices.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/capture/ContextHealth.h"
#include "core/capture/VisualCaptureHealth.h"
#include "core/runtime/Clock.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

std::string captureState(const ContextHealthSnapshot& snapshot) {
  if (!snapshot.activityEnabled) return "Off";
  const CaptureGateResult gate = LiveServices::privacyGate().evaluateContext();
  if (!gate.isAllowed()) return VisualCaptureHealth::paused(gate.reason()).displayName();
  return "Recording";
}

}  // namespace

nlohmann::json contextHealthCommand(const Arguments& arguments) {
  if (arguments.size() > 1) throw UsageError("context-health takes no arguments");
  const ContextHealthSnapshot snapshot =
      ContextHealth::snapshot(LiveServices::contextHealth(), Clock::shared()->now());
  nlohmann::json result = {{"activityEnabled", snapshot.activityEnabled},
                           {"visualCaptureEnabled", snapshot.visualCaptureEnabled},
                           {"screenCapturePermission", snapshot.screenCapturePermission},
                           {"lastEvidenceEvent", nullptr},
                           {"totalEvidenceCount", snapshot.totalEvidenceCount},
                           {"visualEvidenceCount", snapshot.visualEvidenceCount},
                           {"browserAvailable", snapshot.browserAvailable},
                           {"calendarAvailable", snapshot.calendarAvailable},
                           {"retentionDays", snapshot.retentionDays},
                           {"sourceErrors", snapshot.sourceErrors},
                           {"capture", captureState(snapshot)}};
  if (snapshot.lastEvidenceEvent)
    result["lastEvidenceEvent"] = formatInstant(*snapshot.lastEvidenceEvent, "UTC");
  return result;
}

}  // namespace mivora::probe
