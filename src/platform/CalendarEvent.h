#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "core/runtime/SharedValue.h"

namespace mivora {

// One occurrence of a calendar event as the search sources see it. A repeating event gives one
// record per occurrence, all with the same identifier and each with its own start; they share
// the event's texts, so an event repeating every minute with long notes holds them once.
struct CalendarEvent {
  static constexpr std::size_t kMaxTitleCharacters = 256;
  static constexpr std::size_t kSearchedNotesCharacters = 500;
  // All of the notes that is searched or shown; the rest is never read into memory for long.
  static constexpr std::size_t kKeptNotesCharacters = 2000;
  static constexpr std::size_t kMaxLocationCharacters = 1000;
  static constexpr std::size_t kMaxAttendeeCharacters = 256;

  SharedValue<std::string> identifier;  // the event's UID
  std::string title;                    // "Untitled event" when it has none; at most 256 characters
  Date start;
  Date end;
  bool isAllDay = false;
  std::string calendar;  // the calendar's title; empty when the event has none; at most 256 characters
  SharedValue<std::optional<std::string>> location;  // at most 1000 characters
  SharedValue<std::optional<std::string>> notes;     // the first 2000 characters
  // The participants' names, in the file's order, each at most 256 characters.
  SharedValue<std::vector<std::string>> attendees;

  // The text that matching runs over: title, calendar, location, each attendee and the first
  // 500 characters of the notes, joined by single spaces. Absent parts still add their empty
  // piece, so runs of spaces occur.
  std::string searchText() const;

  // The title to keep for an event's summary: "Untitled event" for none, else the first 256
  // characters.
  static std::string titleFrom(const std::optional<std::string>& summary);
  // The first `count` characters of a text: all of it when it is no longer.
  static std::string firstCharacters(std::string_view utf8, std::size_t count);

  friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

}  // namespace mivora
