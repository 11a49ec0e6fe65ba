#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ResultAction.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchCandidateType.h"
#include "core/model/TileColor.h"

namespace mivora {

// Everything the launcher decides by a result's kind, in one place: the source that brings the
// kind describes it (see `ResultKinds`), and grouping, the actions menu, the preview, the
// dispatcher, the tile and route learning read it from here. Parts that need machinery of a
// higher layer are plain data that names what that layer does (`preview`, `opening`,
// `ownIcon`, the tile's colours); the others are the texts and lists themselves.
struct ResultKind {
  // What the preview pane shows besides the title and the kind, by layout.
  enum class PreviewLayout {
    document,         // a file's or application's details and text
    window,           // the window's application and title
    clipboard,        // the copied text
    webPage,          // the address and the visit
    calendarEvent,    // the event's time, place and notes
    terminalCommand,  // when and where the command ran
    subtitle,         // the result's subtitle only
  };

  // What Return (or a chosen action without a rule of its own) does with the result.
  enum class Opening {
    openFile,             // opens the path, or follows the chosen file action
    switchToApplication,  // brings a running application forward, else starts it
    focusWindow,          // raises the window (or the browser tab)
    copyClipboardEntry,   // puts the copied text back on the clipboard
    openWebPage,          // opens the address in the browser
    copyCalculation,      // copies the result of the sum
    runSystemAction,      // nothing here: the launcher runs the toggle itself
    runShortcut,          // runs the named shortcut
    openCalendarEvent,    // shows the event in the calendar program
    runTerminalCommand,   // opens the folder in a terminal or copies the command
  };

  // The icon of its own a result shows before the tile, when it has one.
  enum class OwnIcon {
    none,           // always the tile
    ofPath,         // the icon of the file at its path
    ofApplication,  // its desktop entry's icon, else the icon of its application id
    ofWindow,       // the window's own icon
  };

  // What a kind's actions menu may depend on besides the result.
  struct ActionContext {
    bool isAppRunning = false;       // the application result's application runs now
    bool hasSafeSourcePage = false;  // the result has a source page that may be opened
  };

  // The tile of a result without an icon of its own.
  struct Tile {
    std::array<TileColor, 2> gradient;  // from the top-left to the bottom-right corner
    std::string symbol;                 // the symbol drawn on it
  };

  using Actions =
      std::function<std::vector<ResultAction>(const SearchCandidate&, const ActionContext&)>;
  using TileOf = std::function<Tile(const SearchCandidate&)>;
  using RouteOf = std::function<std::optional<std::string_view>(const SearchCandidate&)>;

  // The same menu, tile or taught route for every result of the kind.
  static Actions sameActions(std::vector<ResultAction> menu);
  static TileOf sameTile(TileColor from, TileColor to, std::string symbol);
  static RouteOf sameRoute(std::string_view route);

  SearchCandidateType type = SearchCandidateType::file;

  // The section the result is grouped under ("Applications"); empty: by the file's kind.
  std::string_view sectionTitle;
  // The short kind shown on the row ("Application"); empty: the file type's description.
  std::string_view kindLabel;

  // The whole menu for the result, in order (without the undo entry and the rules for
  // synthetic rows, which hold for every kind).
  Actions actions;
  // Up to four short entries without hints.
  std::vector<ResultAction> quickActions;

  PreviewLayout preview = PreviewLayout::subtitle;
  Opening opening = Opening::openFile;

  TileOf tile;
  OwnIcon ownIcon = OwnIcon::none;

  // The route a chosen result teaches for the query that found it, by the route's stored name
  // ("apps"; see `MivoraPlan::Route`); none (or no function): the choice teaches nothing.
  RouteOf learnedRoute;
};

}  // namespace mivora
