#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/CalendarEvent.h"

struct icalcomponent_impl;

namespace mivora {

// One iCalendar file read with libical: its calendar name and its events, ready to be expanded
// into occurrences for any range. Not thread-safe (libical's time zones are shared state): the
// caller runs one call at a time.
class ICalendarFile {
 public:
  // The most occurrences one repeating rule may be stepped through, inside or before a range.
  static constexpr std::size_t kMaxRuleSteps = 200'000;

  // The file's events, or nothing when the text is not one complete iCalendar object in UTF-8.
  static std::unique_ptr<ICalendarFile> parse(std::string_view text);
  ~ICalendarFile();
  ICalendarFile(const ICalendarFile&) = delete;
  ICalendarFile& operator=(const ICalendarFile&) = delete;

  // X-WR-CALNAME, when the file names its calendar.
  const std::optional<std::string>& calendarName() const { return calendarName_; }

  // Appends the occurrences that overlap `range` until `into` holds `limit` events. Events
  // without a start and cancelled ones are left out; an occurrence that an instance of its own
  // (RECURRENCE-ID) replaces gives way to it.
  void appendOccurrences(DateInterval range, std::size_t limit, const std::string& calendarTitle,
                         std::vector<CalendarEvent>& into) const;

  struct Event;

 private:
  ICalendarFile() = default;
  void readEvents(icalcomponent_impl* calendar);

  std::unique_ptr<icalcomponent_impl, void (*)(icalcomponent_impl*)> root_{nullptr, nullptr};
  std::optional<std::string> calendarName_;
  std::vector<Event> events_;
};

}  // namespace mivora
