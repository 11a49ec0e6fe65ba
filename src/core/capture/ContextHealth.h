#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/BrowserHomes.h"
#include "core/runtime/Date.h"

namespace mivora {

class ActivityStore;
class EvidenceIndex;
class UserSettings;

// How the context sources stand, for the settings page: the switches, access, what has been
// captured, and one message per switched-on source that cannot work.
struct ContextHealthSnapshot {
  bool activityEnabled = false;
  bool visualCaptureEnabled = false;
  bool screenCapturePermission = false;
  std::optional<Date> lastEvidenceEvent;  // the newest evidence record's start
  std::int64_t totalEvidenceCount = 0;
  std::int64_t visualEvidenceCount = 0;  // every frame of the activity timeline
  bool browserAvailable = false;         // a browser history opens read-only
  bool calendarAvailable = false;
  int retentionDays = 30;
  std::vector<std::string> sourceErrors;

  friend bool operator==(const ContextHealthSnapshot&, const ContextHealthSnapshot&) = default;
};

// Computes the snapshot afresh at every request; stores nothing. Failures of the stores count
// as nothing captured and add no message.
class ContextHealth {
 public:
  static constexpr std::string_view kNoScreenCapture = "On-screen text needs an X display";
  static constexpr std::string_view kNoBrowserHistory = "No readable browser history";
  static constexpr std::string_view kNoCalendar = "Calendar permission unavailable";

  struct Services {
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<EvidenceIndex> evidence;
    std::shared_ptr<ActivityStore> timeline;
    std::function<bool()> screenCaptureAccess;
    std::function<bool()> calendarAccess;
    std::function<bool()> browserHistoryReadable;
  };

  // Blocking (counts both stores, opens the history files); any thread but the main one.
  static ContextHealthSnapshot snapshot(const Services& services, Date now);

  // Whether at least one browser history database under the homes opens read-only and
  // answers a query: a file that merely exists does not count.
  static bool anyHistoryOpensReadOnly(const BrowserHomes& homes);
};

}  // namespace mivora
