#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/CalendarContextResult.h"
#include "core/runtime/Date.h"
#include "core/runtime/StoppableMutex.h"
#include "platform/CalendarEvent.h"
#include "platform/CalendarStore.h"

namespace mivora {

// The one gateway to the user's calendars: whether they can be read, the events of a range
// for the calendar-events source and the timed meetings of a short range for contextual
// search. Reads through `CalendarStore`; never writes. Access is held while a calendar file
// can be read, tested afresh on every call. One call at a time runs on the service, and a call
// waits for another only within its own time; any thread.
class CalendarContext {
 public:
  // How long one search may spend on the calendars, waiting for another search's read
  // included; past it the events read by then are answered. Half the executor's deadline, so
  // a slow calendar still answers with what it read rather than being left out; well above a
  // day's answer from 100,000 repeating events (about 0.1 s once the file is read).
  static constexpr std::chrono::milliseconds kReadBudget{1000};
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
  // The events of every calendar in the range that `reading` keeps, at most 5000; none
  // without access. The events `reading.keeps` is asked about carry their titles as answered.
  std::vector<CalendarEvent> events(DateInterval range,
                                    const CalendarStore::Reading& reading = {}) const;
  // Whether a calendar has not been read yet, so that its events are still to come. Asked
  // before `events`, it tells whether an answer without events may yet have some.
  bool stillReading() const;
  // Starts reading the calendars ahead; returns at once.
  void readAhead() const;
  // Waits until the calendars are read, for as long as their reading moves on: once no
  // calendar file was read for `bound` (or after `kLongestReadWaits` times it in all), says so
  // once in the failure log and returns false.
  bool waitUntilRead(std::chrono::milliseconds bound) const;
  static constexpr int kLongestReadWaits = 10;
  // Calls `heard` (any thread) after each read of a calendar file, while the handle is kept.
  std::shared_ptr<void> listen(std::function<void()> heard) const;
  // The timed meetings of a range of at most seven days, at most 200, with a notice; read
  // within `kReadBudget`.
  CalendarContextResult meetings(DateInterval range, std::stop_token stop = {}) const;

 private:
  std::vector<std::filesystem::path> addedFolders() const;
  // Takes the service's turn within the caller's time; false (and said once) when another
  // call holds it past then.
  bool takeTurn(std::stop_token stop, StoppableMutex::Deadline deadline) const;

  Services services_;
  mutable StoppableMutex mutex_;  // one operation at a time
  mutable std::atomic<bool> toldWaiting_ = false;
};

}  // namespace mivora
