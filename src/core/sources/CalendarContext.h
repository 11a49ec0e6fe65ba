#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/CalendarContextResult.h"
#include "core/runtime/Date.h"
#include "platform/CalendarEvent.h"
#include "platform/CalendarStore.h"

namespace mivora {

// The one gateway to the user's calendars: whether they can be read, the events of a range
// for the calendar-events source and the timed meetings of a short range for contextual
// search. Reads through `CalendarStore`; never writes. Access is held while a calendar file
// can be read, tested afresh on every call. One call at a time runs on the service; any
// thread.
class CalendarContext {
 public:
  static constexpr std::size_t kMaxEvents = 5000;
  static constexpr std::size_t kMaxMeetings = 200;
  static constexpr auto kMaxMeetingRange = std::chrono::seconds(604'800);
  static constexpr std::string_view kNoAccessNotice = "Allow Calendar access in Settings \u2192 Search";
  static constexpr std::string_view kRangeTooLongNotice =
      "Narrow the meeting date to seven days or less";
  static constexpr std::string_view kLimitedNotice = "Calendar results limited; narrow the date";

  // Both members are required.
  struct Services {
    std::function<std::shared_ptr<CalendarStore>()> store;
    // The folders the user added, below which calendar files are read too.
    std::function<std::vector<std::string>()> addedFolders;
  };

  explicit CalendarContext(Services services);

  bool authorized() const;
  // Tests for access again: there is no one to ask, a calendar file is readable or not.
  bool requestAccess();
  // The events of every calendar in the range, at most 5000; none without access.
  std::vector<CalendarEvent> events(DateInterval range) const;
  // The timed meetings of a range of at most seven days, at most 200, with a notice.
  CalendarContextResult meetings(DateInterval range, std::stop_token stop = {}) const;

 private:
  std::vector<std::filesystem::path> addedFolders() const;

  Services services_;
  mutable std::mutex mutex_;  // one operation at a time
};

}  // namespace mivora
