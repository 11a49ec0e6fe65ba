#include "platform/CalendarEvent.h"

#include "core/runtime/Text.h"

namespace mivora {

// Text of no more bytes than `count` has no more characters either: kept without a look.
std::string CalendarEvent::firstCharacters(std::string_view utf8, std::size_t count) {
  if (utf8.size() <= count) return std::string(utf8);
  return text::graphemePrefix(utf8, count);
}

std::string CalendarEvent::searchText() const {
  std::string text = title + ' ' + calendar + ' ' + location->value_or("");
  for (const auto& attendee : *attendees) text += ' ' + attendee;
  text += ' ';
  if (*notes) text += firstCharacters(**notes, kSearchedNotesCharacters);
  return text;
}

std::string CalendarEvent::titleFrom(const std::optional<std::string>& summary) {
  if (!summary || summary->empty()) return "Untitled event";
  return firstCharacters(*summary, kMaxTitleCharacters);
}

}  // namespace mivora
