#include "core/sources/CalendarContext.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr std::string_view kUntitledMeeting = "Meeting";

std::string meetingTitle(const CalendarEvent& event) {
  // The store names an event without a title "Untitled event"; a meeting without one is a
  // "Meeting".
  if (event.title.empty() || event.title == CalendarEvent::titleFrom(std::nullopt)) {
    return std::string(kUntitledMeeting);
  }
  return text::graphemePrefix(event.title, CalendarEvent::kMaxTitleCharacters);
}

// The reading with its events named as the context answers them: a store may give an event
// without a title, which the answer calls "Untitled event".
CalendarStore::Reading withAnsweredTitles(CalendarStore::Reading reading) {
  if (!reading.keeps) return reading;
  reading.keeps = [keeps = std::move(reading.keeps)](const CalendarEvent& event) {
    std::string title = CalendarEvent::titleFrom(event.title);
    if (title == event.title) return keeps(event);
    CalendarEvent named = event;
    named.title = std::move(title);
    return keeps(named);
  };
  return reading;
}

}  // namespace

CalendarContext::CalendarContext(Services services) : services_(std::move(services)) {}

std::vector<std::filesystem::path> CalendarContext::addedFolders() const {
  const std::vector<std::string> folders = services_.addedFolders();
  return {folders.begin(), folders.end()};
}

bool CalendarContext::takeTurn(std::stop_token stop, StoppableMutex::Deadline deadline) const {
  if (mutex_.lockUntil(stop, deadline)) return true;
  if (!stop.stop_requested() && !toldWaiting_.exchange(true)) {
    FailureReport::shared().note(
        "calendar", "the calendars were still being read for an earlier search when a later "
                    "one ran out of time waiting; it was answered without calendar events");
  }
  return false;
}

bool CalendarContext::authorized() const {
  return services_.store()->hasReadableCalendar(addedFolders());
}

bool CalendarContext::requestAccess() {
  std::lock_guard lock(mutex_);
  return authorized();
}

std::vector<CalendarEvent> CalendarContext::events(DateInterval range,
                                                   const CalendarStore::Reading& reading) const {
  if (!takeTurn(reading.stop, reading.deadline)) return {};
  std::lock_guard lock(mutex_, std::adopt_lock);
  const auto folders = addedFolders();
  const auto store = services_.store();
  if (!store->hasReadableCalendar(folders)) return {};
  std::vector<CalendarEvent> events =
      store->events(range, kMaxEvents, folders, withAnsweredTitles(reading));
  for (auto& event : events) event.title = CalendarEvent::titleFrom(event.title);
  return events;
}

bool CalendarContext::stillReading() const {
  return services_.store()->stillReading(addedFolders());
}

void CalendarContext::readAhead() const { services_.store()->readAhead(addedFolders()); }

// Many calendars read on a busy machine are read slowly, not stopped: their reading is waited
// for while it moves on, each wait ending `bound` after the last file read.
bool CalendarContext::waitUntilRead(std::chrono::milliseconds bound) const {
  using Clock = std::chrono::steady_clock;
  struct Progress {
    std::mutex mutex;
    Clock::time_point lastRead = Clock::now();  // guarded by mutex
  };
  auto progress = std::make_shared<Progress>();
  const std::shared_ptr<void> listening = services_.store()->listen([progress] {
    std::lock_guard lock(progress->mutex);
    progress->lastRead = Clock::now();
  });
  const Clock::time_point longest = Clock::now() + kLongestReadWaits * bound;
  while (true) {
    Clock::time_point quietUntil;
    {
      std::lock_guard lock(progress->mutex);
      quietUntil = std::min(progress->lastRead + bound, longest);
    }
    if (Clock::now() >= quietUntil) break;
    if (services_.store()->waitUntilRead(addedFolders(), quietUntil)) return true;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
  FailureReport::shared().note("calendar", "the calendars were still being read, none read for " +
                                               std::to_string(seconds) +
                                               " s; the first requests were answered before "
                                               "their read ended");
  return false;
}

std::shared_ptr<void> CalendarContext::listen(std::function<void()> heard) const {
  return services_.store()->listen(std::move(heard));
}

CalendarContextResult CalendarContext::meetings(DateInterval range, std::stop_token stop) const {
  const CalendarStore::Reading reading{.stop = stop,
                                       .deadline = std::chrono::steady_clock::now() + kReadBudget};
  if (!takeTurn(stop, reading.deadline)) return {};
  std::lock_guard lock(mutex_, std::adopt_lock);
  const auto folders = addedFolders();
  const auto store = services_.store();
  if (!store->hasReadableCalendar(folders)) return {.notice = std::string(kNoAccessNotice)};
  if (range.end - range.start > kMaxMeetingRange) {
    return {.notice = std::string(kRangeTooLongNotice)};
  }
  const std::vector<CalendarEvent> events = store->events(range, kMaxEvents, folders, reading);
  CalendarContextResult result;
  for (const auto& event : events) {
    if (event.isAllDay) continue;
    if (stop.stop_requested()) return {};
    if (result.meetings.size() == kMaxMeetings) break;
    result.meetings.push_back({meetingTitle(event), event.start, event.end});
  }
  if (events.size() > kMaxMeetings) result.notice = std::string(kLimitedNotice);
  return result;
}

}  // namespace mivora
