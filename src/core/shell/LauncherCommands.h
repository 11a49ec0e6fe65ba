#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/shell/ActionDispatcher.h"
#include "core/shell/ActionOutcome.h"
#include "core/model/ResultAction.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {

class LauncherViewModel;

// The commands on the shown results: selection, activation, the clean-up rows, the actions
// menu's and quick actions, the preview toggles, undo, dismissal and settings; an action's
// outcome turned into launcher changes; and the route a choice teaches. Main thread; a
// command that finds nothing to act on does nothing.
class LauncherCommands {
 public:
  explicit LauncherCommands(LauncherViewModel& model);
  LauncherCommands(const LauncherCommands&) = delete;
  LauncherCommands& operator=(const LauncherCommands&) = delete;

  void selectPrevious();
  void selectNext();
  // Return (no action: open), Ctrl+Enter (showInFinder) and a click on a row.
  void activateSelected(std::optional<SearchAction> action = std::nullopt);
  void showSelectedInFinder();
  void handleOptionReturn();
  void handleCommandDelete();
  void performSelectedAction();
  std::vector<ResultAction> quickActions() const;
  void performQuickAction(const ResultAction& action);
  // What Return does to the selection; nothing when nothing is selected.
  std::optional<std::string> primaryActionTitle() const;
  void togglePreview();
  void toggleQuickLook();
  // Ctrl+Z; false when the key should go on to the text field (renaming) or nothing was undone.
  bool handleCommandZ();
  void dismiss();
  void openSettings();
  // Escape, a new query and another selected row withdraw the question of a row that asks
  // before it acts, and its prompt; the clean-up's question stays (only an arrow withdraws
  // it), as its rows are the same when the panel is shown again.
  void withdrawConfirmation();

  // Turns an action's outcome into launcher changes: a rename or submenu to enter, a
  // message, a row gone, a new search, the launcher closed.
  void apply(const ActionOutcome& outcome, const std::optional<SearchCandidate>& candidate);
  // The same for the outcome of a change that ran off the main thread, which the panel may
  // have moved on from: a rename begun meanwhile keeps its field and status line, and a
  // menu opened meanwhile stays open.
  void applyLate(const ActionOutcome& outcome, const std::optional<SearchCandidate>& candidate);
  // A change of files (a move, a rename, a trashing, an undo): its work, run off the main
  // thread since its calls may wait on the storage the files lie on, returns what then runs
  // on the main thread.
  using FileChange = std::function<std::function<void()>()>;
  // Runs the change after those asked for before it has ended, one at a time, so an undo
  // undoes the change asked for just before it.
  void changeFiles(FileChange change);
  void removeCandidate(const std::string& id);
  // Teaches the router the chosen result's route when the rule plan found none.
  void learnRoute(const SearchCandidate& candidate);
  // The route a choice of this result teaches; nothing for results that teach none.
  static std::optional<MivoraPlan::Route> routeLearnedFrom(const SearchCandidate& candidate);

 private:
  void moveSelection(int step);
  // What Return does on the row: asks first where it asks, else acts.
  void activate(const SearchCandidate& chosen, std::optional<SearchAction> action);
  void runToggle(const SearchCandidate& candidate);
  static bool runsAsReturn(const ResultAction& action, const SearchCandidate& target);
  // True when this activation of the row only asked: the first of a row that asks before it
  // acts (the clean-up's summary, Empty Trash). The next activation of the same row goes on.
  bool onlyAsked(const SearchCandidate& chosen);
  void trashDuplicates(const SearchCandidate& summary);
  void showPurgeOutcome(const TrashOutcome& trash, bool sameSearch);
  void trashCleanUpFile(const SearchCandidate& candidate);
  void showTrashedFile(const SearchCandidate& candidate, const std::optional<TrashOutcome>& trash,
                       bool sameSearch);
  // Dispatches a clean-up row off the main thread (it scans and moves files); `shown` gets
  // its outcome on the main thread, with whether the search it started from is still shown.
  void dispatchCleanUp(const SearchCandidate& candidate, SearchAction action,
                       std::function<void(std::optional<TrashOutcome> trash, bool sameSearch)>
                           shown);
  void openChosen(const SearchCandidate& candidate, SearchAction action);
  ActionDispatcher::Outcome dispatch(const SearchCandidate& candidate, SearchAction action,
                                     std::optional<std::int64_t> rank = std::nullopt,
                                     const std::optional<std::string>& topCandidateId =
                                         std::nullopt);
  void undoNewestBatch();
  // Runs `change`, an action that moves, renames or trashes files, as a change of files, and
  // applies its outcome once it ended.
  void applyOffMain(std::function<ActionOutcome()> change,
                    std::optional<SearchCandidate> candidate);
  void startNextFileChange();
  // Whether the action moves or trashes files, or undoes such a change.
  static bool changesFiles(const ResultAction& action);
  // Carries out a menu's or a quick action on the target; one that changes files runs off the
  // main thread (a folder to move to is asked for on it first).
  void performOn(const ResultAction& action, const SearchCandidate& target);
  // Puts the selection on the last row when it is past the end.
  void keepSelectionInRange();

  LauncherViewModel& model_;
  // The status line a question replaced, shown again when the question is withdrawn.
  std::string statusBeforeQuestion_;
  std::deque<FileChange> fileChanges_;  // asked for, not started
  bool fileChangeRuns_ = false;
};

}  // namespace mivora
