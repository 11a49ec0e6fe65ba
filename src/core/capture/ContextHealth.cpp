#include "core/capture/ContextHealth.h"

#include "core/browser/BrowserProfiles.h"
#include "core/browser/HistoryConnection.h"
#include "core/capture/EvidenceIndex.h"
#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/runtime/FailureReport.h"
#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/ActivityStore.h"

namespace mivora {
namespace {

std::optional<Date> newestEvidence(EvidenceIndex& evidence, Date now) {
  EvidenceQuery newest;
  newest.limit = 1;
  try {
    const auto events = evidence.query(newest, IndexPolicy::defaultPolicy(), now);
    if (events.empty()) return std::nullopt;
    return events.front().start;
  } catch (const std::exception& error) {
    FailureReport::shared().note("context health",
                                 "reading the newest evidence threw " + failureCause(error));
    return std::nullopt;
  }
}

// Read as the history search reads it: as it is, then past a running browser's lock.
bool opensReadOnly(const BrowserProfile& profile) {
  for (const bool retry : {false, true}) {
    try {
      const auto connection = BrowserHistory::HistoryConnection::open(profile, retry, {});
      if (connection &&
          connection->database().scalarInt("SELECT count(*) FROM sqlite_master").has_value()) {
        return true;
      }
    } catch (const std::exception& error) {
      // A locked or damaged file: the retry, or nothing.
      FailureReport::shared().note(
          "context health", std::string(retry ? "opening a browser history again threw "
                                              : "opening a browser history threw ") +
                                failureCause(error));
    }
  }
  return false;
}

}  // namespace

bool ContextHealth::anyHistoryOpensReadOnly(const BrowserHomes& homes) {
  for (const BrowserProfile& profile : BrowserHistory::profiles(homes)) {
    if (opensReadOnly(profile)) return true;
  }
  return false;
}

ContextHealthSnapshot ContextHealth::snapshot(const Services& services, Date now) {
  ContextHealthSnapshot snapshot;
  snapshot.lastEvidenceEvent = newestEvidence(*services.evidence, now);
  snapshot.totalEvidenceCount = services.evidence->count();
  snapshot.visualEvidenceCount = services.timeline->frameCount();
  snapshot.browserAvailable = services.browserHistoryReadable();
  snapshot.calendarAvailable = services.calendarAccess();
  snapshot.screenCapturePermission = services.screenCaptureAccess();
  snapshot.activityEnabled = services.settings->activityContextEnabled();
  snapshot.visualCaptureEnabled = services.settings->visualMivoraEnabled();
  if (snapshot.visualCaptureEnabled && !snapshot.screenCapturePermission)
    snapshot.sourceErrors.emplace_back(kNoScreenCapture);
  if (services.settings->browserHistoryEnabled() && !snapshot.browserAvailable)
    snapshot.sourceErrors.emplace_back(kNoBrowserHistory);
  if (services.settings->calendarContextEnabled() && !snapshot.calendarAvailable)
    snapshot.sourceErrors.emplace_back(kNoCalendar);
  return snapshot;
}

}  // namespace mivora
