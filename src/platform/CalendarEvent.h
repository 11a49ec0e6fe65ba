#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora {

// One occurrence of a calendar event as the search sources see it. A repeating event gives one
// record per occurrence, all with the same identifier and each with its own start.
struct CalendarEvent {
  static constexpr std::size_t kMaxTitleCharacters = 256;
  static constexpr std::size_t kSearchedNotesCharacters = 500;

  std::string identifier;  // the event's UID
  std::string title;       // "Untitled event" when it has none; at most 256 characters
  Date start;
  Date end;
  bool isAllDay = false;
  std::string calendar;  // the calendar's title; empty when the event has none
  std::optional<std::string> location;
  std::optional<std::string> notes;
  std::vector<std::string> attendees;  // the participants' names, in the file's order

  // The text that matching runs over: title, calendar, location, each attendee and the first
  // 500 characters of the notes, joined by single spaces. Absent parts still add their empty
  // piece, so runs of spaces occur.
  std::string searchText() const;

  // The title to keep for an event's summary: "Untitled event" for none, else the first 256
  // characters.
  static std::string titleFrom(const std::optional<std::string>& summary);

  friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

}  // namespace mivora
