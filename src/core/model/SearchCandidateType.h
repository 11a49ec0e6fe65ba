#pragma once

#include <string_view>

#include "core/model/EnumText.h"

namespace mivora {

// The kind of a result. Its text value is stored in usage and history records and evidence.
enum class SearchCandidateType {
  file,
  application,
  window,
  clipboard,
  webPage,
  calculation,
  systemToggle,
  shortcut,
  calendarEvent,
  terminalCommand,
};

template <>
struct EnumNames<SearchCandidateType> {
  static constexpr std::array<std::string_view, 10> names = {
      "file",     "application", "window",   "clipboard",     "webPage",
      "calculation", "systemToggle", "shortcut", "calendarEvent", "terminalCommand"};
};

// The user-facing kind label ("Website" for `webPage`).
std::string_view displayName(SearchCandidateType type);
// The short upper-case badge ("CLIP").
std::string_view badgeName(SearchCandidateType type);
// The symbol name of the kind's icon.
std::string_view systemImage(SearchCandidateType type);

}  // namespace mivora
