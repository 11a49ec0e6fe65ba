// The commands that act on the shown results: selection, activation, the actions menu, the
// preview toggles, undo, dismissal and settings.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/browser/BrowserHistory.h"
#include "core/files/FileOperationError.h"
#include "core/files/FileUndoStack.h"
#include "core/files/QuickLookPreviewManager.h"
#include "core/model/CandidateId.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/shell/ResultActionRegistry.h"

namespace mivora {

namespace {

constexpr std::string_view kTrashFileAction = "trash_file";
constexpr std::string_view kPurgePrompt =
    "Press Enter again to move the duplicates to Trash, or Esc to cancel";
constexpr std::string_view kMovedToTrash = "Moved to Trash";
constexpr std::string_view kCouldNotRestore = "Couldn’t restore the files";
constexpr std::string_view kNoActions = "No actions for this result";
constexpr std::string_view kUndoMenuTitle = "Undo";
constexpr std::string_view kRenameTitle = "Rename";
constexpr std::string_view kRenameCancelled = "Rename cancelled";
// A single move, rename or trash is undone by Ctrl+Z only this long after it happened.
constexpr double kSingleUndoWindowSeconds = 120;

int wrapped(int index, int step, std::size_t count) {
  const int n = static_cast<int>(count);
  return ((index + step) % n + n) % n;
}

bool isTrashFileRow(const SearchCandidate& candidate) {
  const auto found = candidate.metadata().find(std::string(MetadataKey::action));
  return found != candidate.metadata().end() && found->second == kTrashFileAction;
}

// The clean-up file as a plain file result, which the dispatcher reveals instead of trashing.
SearchCandidate withoutCleanUpAction(SearchCandidate candidate) {
  candidate.metadata().erase(std::string(MetadataKey::action));
  return candidate;
}

std::string displayName(const SearchCandidate& candidate) {
  if (candidate.path()) return candidate.path()->lastPathComponent();
  return candidate.title();
}

std::string restoredMessage(std::size_t count) {
  if (count == 0) return std::string(kCouldNotRestore);
  if (count == 1) return "Restored 1 file from Trash";
  return "Restored " + std::to_string(count) + " files from Trash";
}

}  // namespace

// --- Selection ---

void LauncherViewModel::selectPrevious() { moveSelection(-1); }

void LauncherViewModel::selectNext() { moveSelection(+1); }

void LauncherViewModel::moveSelection(int step) {
  setIsConfirmingPurge(false);
  if (isActionsMenuOpen()) {
    setActionsSelectedIndex(wrapped(actionsSelectedIndex_, step, actionsMenuItems_.size()));
    return;
  }
  if (candidates_.empty()) return;
  setSelectedIndex(wrapped(selectedIndex_, step, candidates_.size()));
  if (!services_.quickLook) return;
  const std::optional<SearchCandidate> selected = selectedCandidate();
  services_.quickLook->setPreviewURL(selected ? selected->path() : std::nullopt);
}

// --- Activation ---

void LauncherViewModel::activateSelected(std::optional<SearchAction> action) {
  if (isRenaming_) {
    commitRename();
    return;
  }
  if (isActionsMenuOpen()) {
    performSelectedAction();
    return;
  }
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  if (!chosen) return;
  if (chosen->id() == CandidateId::purgeSummary) {
    activatePurgeSummary(*chosen);
  } else if (isTrashFileRow(*chosen) && action == SearchAction::showInFinder) {
    openChosen(withoutCleanUpAction(*chosen), SearchAction::showInFinder);
  } else if (isTrashFileRow(*chosen)) {
    trashCleanUpFile(*chosen);
  } else {
    openChosen(*chosen, action.value_or(SearchAction::open));
  }
}

// The first activation only asks; the second trashes the duplicates a fresh scan finds, and
// only when they are still the ones shown.
void LauncherViewModel::activatePurgeSummary(const SearchCandidate& summary) {
  if (!isConfirmingPurge_) {
    setIsConfirmingPurge(true);
    setStatusMessage(std::string(kPurgePrompt));
    return;
  }
  setIsConfirmingPurge(false);
  dispatchCleanUp(summary, SearchAction::purgeDownloads,
                  [this](std::optional<TrashOutcome> trash, bool sameSearch) {
                    showPurgeOutcome(trash.value_or(TrashOutcome{}), sameSearch);
                  });
}

// Rows of a search typed while the files were moving are not the ones the outcome is about.
void LauncherViewModel::showPurgeOutcome(const TrashOutcome& trash, bool sameSearch) {
  if (trash.listChanged) {
    if (sameSearch) handleQueryChange();  // shows the duplicates there are now
    return;
  }
  setStatusMessage(trash.purgeMessage().value_or(""));
  if (trash.movedCount == 0 || !sameSearch) return;
  Candidates kept;
  for (const SearchCandidate& row : candidates_) {
    if (!row.id().starts_with(CandidateId::purge)) kept.push_back(row);
  }
  setCandidates(std::move(kept));
  keepSelectionInRange();
}

void LauncherViewModel::trashCleanUpFile(const SearchCandidate& candidate) {
  // The dispatcher trashes only a local file; anything else it acts on as a plain result,
  // which belongs on the main thread.
  if (!candidate.path() || !candidate.path()->isFileUrl()) {
    showTrashedFile(candidate, dispatch(candidate, SearchAction::open).trash, /*sameSearch=*/true);
    return;
  }
  dispatchCleanUp(candidate, SearchAction::open,
                  [this, candidate](std::optional<TrashOutcome> trash, bool sameSearch) {
                    showTrashedFile(candidate, trash, sameSearch);
                  });
}

void LauncherViewModel::showTrashedFile(const SearchCandidate& candidate,
                                        const std::optional<TrashOutcome>& trash,
                                        bool sameSearch) {
  if (!trash || trash->movedCount == 0) {
    setStatusMessage("Couldn’t move “" + displayName(candidate) + "” to the Trash");
    return;
  }
  setStatusMessage(std::string(kMovedToTrash));
  if (sameSearch) removeCandidate(candidate.id());
}

void LauncherViewModel::dispatchCleanUp(
    const SearchCandidate& candidate, SearchAction action,
    std::function<void(std::optional<TrashOutcome> trash, bool sameSearch)> shown) {
  runOffMain(
      [dispatch = services_.dispatch, candidate, action,
       query = query_]() -> std::optional<TrashOutcome> {
        if (!dispatch) return std::nullopt;
        return dispatch(candidate, action, query, std::nullopt, std::nullopt).trash;
      },
      [this, generation = searchGeneration_, query = query_,
       shown = std::move(shown)](std::optional<TrashOutcome> trash) {
        shown(std::move(trash), generation == searchGeneration_ && query == query_);
      });
}

void LauncherViewModel::openChosen(const SearchCandidate& candidate, SearchAction action) {
  learnRoute(candidate);
  dispatch(candidate, action, selectedIndex_, candidates_.front().id());
  if (onDismiss) onDismiss();
}

ActionDispatcher::Outcome LauncherViewModel::dispatch(
    const SearchCandidate& candidate, SearchAction action, std::optional<std::int64_t> rank,
    const std::optional<std::string>& topCandidateId) {
  if (!services_.dispatch) return {};
  return services_.dispatch(candidate, action, query_, rank, topCandidateId);
}

void LauncherViewModel::keepSelectionInRange() {
  if (static_cast<std::size_t>(selectedIndex_) < candidates_.size()) return;
  setSelectedIndex(candidates_.empty() ? 0 : static_cast<int>(candidates_.size()) - 1);
}

void LauncherViewModel::showSelectedInFinder() {
  if (isRenaming_ || isActionsMenuOpen()) return;
  activateSelected(SearchAction::showInFinder);
}

void LauncherViewModel::handleOptionReturn() {
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  // A source page the safety check refuses counts as none.
  if (!chosen || !chosen->sourceUrl() || !BrowserHistory::safeURL(*chosen->sourceUrl())) return;
  dispatch(*chosen, SearchAction::openSourceUrl);
  if (onDismiss) onDismiss();
}

void LauncherViewModel::handleCommandDelete() {
  if (isRenaming_ || isActionsMenuOpen() || !services_.actions) return;
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  if (!chosen) return;
  apply(services_.actions->trash(*chosen), chosen);
}

// --- Actions menu ---

void LauncherViewModel::toggleActionsMenu() {
  if (isActionsMenuOpen()) {
    closeActionsMenu();
    return;
  }
  if (isRenaming_) return;
  const std::optional<MoveRecord> undo =
      services_.undoStack ? services_.undoStack->latest() : std::nullopt;
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  if (!chosen) {
    if (!undo) return;
    actionsTarget.reset();
    setActionsMenuTitle(std::string(kUndoMenuTitle));
    setActionsMenuItems({ResultActionRegistry::undoEntry(*undo)});
    setActionsSelectedIndex(0);
    return;
  }
  std::vector<ResultAction> actions =
      ResultActionRegistry::actions(*chosen, undo, isRunning(*chosen));
  if (actions.empty()) {
    setStatusMessage(std::string(kNoActions));
    return;
  }
  actionsTarget = chosen;
  actionsMenuStack.clear();
  setActionsMenuTitle(chosen->title());
  setActionsMenuItems(std::move(actions));
  setActionsSelectedIndex(0);
}

bool LauncherViewModel::actionsMenuBack() {
  if (actionsMenuStack.empty()) return false;
  MenuLevel parent = std::move(actionsMenuStack.back());
  actionsMenuStack.pop_back();
  setActionsMenuTitle(std::move(parent.title));
  setActionsMenuItems(std::move(parent.items));
  setActionsSelectedIndex(0);
  return true;
}

void LauncherViewModel::performSelectedAction() {
  const int index = actionsSelectedIndex_;
  if (index < 0 || static_cast<std::size_t>(index) >= actionsMenuItems_.size()) return;
  if (!services_.actions) return;
  const ResultAction action = actionsMenuItems_[static_cast<std::size_t>(index)];
  const std::optional<SearchCandidate> target =
      actionsTarget ? actionsTarget : selectedCandidate();
  if (!target) {
    apply(services_.actions->undoLast(), std::nullopt);
    return;
  }
  apply(services_.actions->perform(action, *target, query_), target);
}

std::vector<ResultAction> LauncherViewModel::quickActions() const {
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  if (isRenaming_ || !chosen) return {};
  return ResultActionRegistry::quickActions(*chosen);
}

void LauncherViewModel::performQuickAction(const ResultAction& action) {
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  if (isRenaming_ || !chosen || !services_.actions) return;
  closeActionsMenu();
  apply(services_.actions->perform(action, *chosen, query_), chosen);
}

bool LauncherViewModel::isRunning(const SearchCandidate& candidate) const {
  return candidate.type() == SearchCandidateType::application &&
         candidate.appBundleIdentifier() && services_.isAppRunning &&
         services_.isAppRunning(*candidate.appBundleIdentifier());
}

std::optional<std::string> LauncherViewModel::primaryActionTitle() const {
  if (isRenaming_) return std::string(kRenameTitle);
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  if (!chosen) return std::nullopt;
  return ResultActionRegistry::primaryTitle(*chosen, isRunning(*chosen));
}

// --- Preview ---

void LauncherViewModel::togglePreview() {
  const bool wanted = !previewVisible_;
  setPreviewVisible(wanted);
  services_.settings->setPreviewPaneEnabled(wanted);
  if (wanted) {
    schedulePreview();
  } else if (previewTask) {
    previewTask->cancel();
  }
}

void LauncherViewModel::toggleQuickLook() {
  if (!services_.quickLook) return;
  const std::optional<SearchCandidate> chosen = selectedCandidate();
  services_.quickLook->toggleQuickLook(chosen ? chosen->path() : std::nullopt);
}

// --- Undo ---

// A clean-up batch goes back whatever its age, but only while it is the newest change: an
// older batch must not pre-empt undoing the move the user just made.
bool LauncherViewModel::handleCommandZ() {
  if (isRenaming_ || !services_.undoStack) return false;
  if (services_.undoStack->latestBelongsToNewestBatch()) {
    undoNewestBatch();
    return true;
  }
  const Date now = services_.clock->now();
  if (!services_.undoStack->latest(kSingleUndoWindowSeconds, now) || !services_.actions) {
    return false;
  }
  apply(services_.actions->undoLast(), std::nullopt);
  return true;
}

void LauncherViewModel::undoNewestBatch() {
  std::size_t restored = 0;
  try {
    restored = services_.undoStack->undoLatestBatch().size();
  } catch (const FileOperationError&) {
    // The batch went in the meantime; nothing was restored.
  }
  setStatusMessage(restoredMessage(restored));
  if (restored > 0) scheduleRefresh();  // the files are back: list them again
}

// --- Dismissal and settings ---

void LauncherViewModel::dismiss() {
  if (isRenaming_) {
    finishRename();
    setStatusMessage(std::string(kRenameCancelled));
    return;
  }
  if (isActionsMenuOpen()) {
    if (!actionsMenuBack()) closeActionsMenu();
    return;
  }
  if (onDismiss) onDismiss();
}

void LauncherViewModel::openSettings() {
  closeActionsMenu();
  if (onDismiss) onDismiss();
  if (openSettingsWindow) openSettingsWindow();
}

}  // namespace mivora
