#include "core/sources/CalendarEventResultKind.h"

#include "core/model/KeyHint.h"

namespace mivora {

ResultKind calendarEventResultKind() {
  return {
      .type = SearchCandidateType::calendarEvent,
      .sectionTitle = "Calendar",
      .kindLabel = "Event",
      .actions = ResultKind::sameActions({ResultAction::entry(
          ResultAction::Kind::Case::open, "Show in Calendar", "calendar", KeyHint::kReturn)}),
      .preview = ResultKind::PreviewLayout::calendarEvent,
      .opening = ResultKind::Opening::openCalendarEvent,
      .tile = ResultKind::sameTile(TileColor::named("red"), TileColor::named("orange"), "calendar"),
  };
}

}  // namespace mivora
