#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora {

// A timed meeting, used as a time anchor by contextual search.
struct MivoraMeeting {
  std::string title;
  Date start;
  Date end;
  friend bool operator==(const MivoraMeeting&, const MivoraMeeting&) = default;
};

// The meetings of a range, with a notice for the user when the list is empty or cut short.
struct CalendarContextResult {
  std::vector<MivoraMeeting> meetings;
  std::optional<std::string> notice;
  friend bool operator==(const CalendarContextResult&, const CalendarContextResult&) = default;
};

}  // namespace mivora
