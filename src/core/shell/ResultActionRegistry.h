#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/MoveRecord.h"
#include "core/model/SearchCandidate.h"
#include "core/model/Url.h"
#include "core/model/ResultAction.h"

namespace mivora {

// Decides which actions a result offers, in menu order, under which title, symbol and key
// hint (each kind's own menu as its `ResultKind` describes it, with the rules that hold for
// every kind); also the entries of the "Move To…" and "Open With…" submenus. Stateless, no
// instances.
// Main thread; nothing here changes anything.
class ResultActionRegistry {
 public:
  // The "Open With…" submenu lists at most this many applications.
  static constexpr int kOpenWithLimit = 12;

  // An application that can open a file, as the desktop describes it.
  struct Application {
    Url location;      // its desktop entry
    std::string name;  // its display name; empty: the entry's file name without extension
  };
  // The desktop's answer for one file: every application that can open it, in the desktop's
  // order, and the one that opens it by default (which need not be among them).
  struct ApplicationsForFile {
    std::optional<Url> defaultApplication;
    std::vector<Application> applications;
  };
  using ApplicationLookup = std::function<ApplicationsForFile(const Url& file)>;

  // Where the user's standard folder of that title lives ("Desktop", "Documents", "Downloads",
  // "Pictures", "Movies" (the videos folder), "Music"); nothing when the user has none.
  using StandardFolderLocator = std::function<std::optional<Url>(std::string_view title)>;

  ResultActionRegistry() = delete;

  // The result's whole actions menu, in order. `undo` (the newest undo record) puts its undo
  // entry first, even for synthetic results, which otherwise offer nothing. `isAppRunning`
  // says whether an application result's application runs now. A source page is offered
  // only for a `sourceUrl` that `BrowserHistory::safeURL` accepts.
  static std::vector<ResultAction> actions(const SearchCandidate& candidate,
                                           const std::optional<MoveRecord>& undo,
                                           bool isAppRunning);

  // The entry that undoes `undo`, first in every menu while there is something to undo.
  static ResultAction undoEntry(const MoveRecord& undo);
  // The title of what Return does for the result ("Open", "Switch to Tab", "Open in Viewer").
  static std::string primaryTitle(const SearchCandidate& candidate, bool isAppRunning);

  // Up to four short entries without hints; none for synthetic results.
  static std::vector<ResultAction> quickActions(const SearchCandidate& candidate);

  // The "Move To…" entries: each standard folder that `locate` names and that is a directory
  // now, except the one equal to `excluding` (the item's own folder); then always "Home" and
  // "Choose Folder…". Reads the file system.
  static std::vector<ResultAction> moveDestinations(const Url& home,
                                                    const std::optional<Url>& excluding,
                                                    const StandardFolderLocator& locate);
  // The same with each standard folder under `home` by its title ("~/Movies").
  static std::vector<ResultAction> moveDestinations(const Url& home,
                                                    const std::optional<Url>& excluding);

  // The "Open With…" entries for `file`: the applications `lookup` names, the default one
  // moved to the front and titled with " (default)", at most `limit` of them.
  static std::vector<ResultAction> openWithApps(const Url& file, const ApplicationLookup& lookup,
                                                int limit = kOpenWithLimit);
};

}  // namespace mivora
