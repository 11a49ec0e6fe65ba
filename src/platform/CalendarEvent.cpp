#include "platform/CalendarEvent.h"

#include "core/runtime/Text.h"

namespace mivora {

std::string CalendarEvent::searchText() const {
  std::string text = title + ' ' + calendar + ' ' + location.value_or("");
  for (const auto& attendee : attendees) text += ' ' + attendee;
  text += ' ';
  if (notes) text += text::graphemePrefix(*notes, kSearchedNotesCharacters);
  return text;
}

std::string CalendarEvent::titleFrom(const std::optional<std::string>& summary) {
  if (!summary || summary->empty()) return "Untitled event";
  return text::graphemePrefix(*summary, kMaxTitleCharacters);
}

}  // namespace mivora
