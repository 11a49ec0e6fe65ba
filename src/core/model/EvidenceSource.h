#pragma once

#include "core/model/EnumText.h"

namespace mivora {

// Which part of the program produced a piece of evidence. Stored as the case name.
enum class EvidenceSource {
  activity,           // the frontmost application, window or document
  mivoraAction,       // an item opened or acted on from the launcher
  preview,            // an item previewed in the launcher
  browserHistory,     // a page visit
  clipboard,          // a clipboard copy
  fileSystem,         // a file created, edited or downloaded
  calendar,           // a calendar event
  visualMivora,       // on-screen text capture
  legacyActivity,     // imported from the older activity ring file
  workspaceState,     // a code editor's remembered workspace
  applicationRecent,  // an application's recent items
};

template <>
struct EnumNames<EvidenceSource> {
  static constexpr std::array<std::string_view, 11> names = {
      "activity",   "mivoraAction", "preview",        "browserHistory", "clipboard",
      "fileSystem", "calendar",     "visualMivora",   "legacyActivity", "workspaceState",
      "applicationRecent"};
};

}  // namespace mivora
