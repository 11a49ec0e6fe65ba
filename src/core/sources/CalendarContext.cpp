#include "core/sources/CalendarContext.h"

#include <utility>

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

}  // namespace

CalendarContext::CalendarContext(Services services) : services_(std::move(services)) {}

std::vector<std::filesystem::path> CalendarContext::addedFolders() const {
  const std::vector<std::string> folders = services_.addedFolders();
  return {folders.begin(), folders.end()};
}

bool CalendarContext::authorized() const {
  return services_.store()->hasReadableCalendar(addedFolders());
}

bool CalendarContext::requestAccess() {
  std::lock_guard lock(mutex_);
  return authorized();
}

std::vector<CalendarEvent> CalendarContext::events(DateInterval range) const {
  std::lock_guard lock(mutex_);
  const auto folders = addedFolders();
  const auto store = services_.store();
  if (!store->hasReadableCalendar(folders)) return {};
  std::vector<CalendarEvent> events = store->events(range, kMaxEvents, folders);
  for (auto& event : events) event.title = CalendarEvent::titleFrom(event.title);
  return events;
}

CalendarContextResult CalendarContext::meetings(DateInterval range, std::stop_token stop) const {
  std::lock_guard lock(mutex_);
  const auto folders = addedFolders();
  const auto store = services_.store();
  if (!store->hasReadableCalendar(folders)) return {.notice = std::string(kNoAccessNotice)};
  if (range.end - range.start > kMaxMeetingRange) {
    return {.notice = std::string(kRangeTooLongNotice)};
  }
  const std::vector<CalendarEvent> events = store->events(range, kMaxEvents, folders);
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
