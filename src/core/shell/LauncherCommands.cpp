#include "core/shell/LauncherCommands.h"

#include <algorithm>
#include <array>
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
#include "core/model/ResultKinds.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/shell/ActionsMenu.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/QuietRefresh.h"
#include "core/shell/RenameSession.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/shell/ResultActionRegistry.h"
#include "core/shell/SearchDriver.h"

namespace mivora {
namespace {

using Candidates = std::vector<SearchCandidate>;


constexpr std::string_view kTrashFileAction = "trash_file";
constexpr std::string_view kPurgePrompt =
    "Press Enter again to move the duplicates to Trash, or Esc to cancel";
constexpr std::string_view kEmptyTrashPrompt =
    "Press Enter again to empty the Trash, or Esc to cancel";
constexpr std::string_view kEmptyTrashRowId = "toggle:emptyTrash";
constexpr std::string_view kMovedToTrash = "Moved to Trash";
constexpr std::string_view kCouldNotRestore = "Couldn’t restore the files";
constexpr std::string_view kRenameTitle = "Rename";
// A single move, rename or trash is undone by Ctrl+Z only this long after it happened.
constexpr double kSingleUndoWindowSeconds = 120;

// A row whose Return only asks the first time, its question, and whether the question outlives
// Escape, a new query and another selected row.
struct Confirmation {
  std::string_view rowId;
  std::string_view prompt;
  bool outlivesEscapeAndTyping;
};

constexpr std::array<Confirmation, 2> kConfirmations = {{
    {CandidateId::purgeSummary, kPurgePrompt, true},
    // Emptying the Trash deletes for good: anything else in between asks again.
    {kEmptyTrashRowId, kEmptyTrashPrompt, false},
}};

const Confirmation* confirmationFor(std::string_view rowId) {
  const auto found = std::ranges::find(kConfirmations, rowId, &Confirmation::rowId);
  return found == kConfirmations.end() ? nullptr : &*found;
}

int wrapped(int index, int step, std::size_t count) {
  const int n = static_cast<int>(count);
  return ((index + step) % n + n) % n;
}

// A row the system actions executor carries out ("toggle:…"); the clean-up's rows share its
// type but carry no toggle.
bool isToggleRow(const SearchCandidate& candidate) {
  return candidate.type() == SearchCandidateType::systemToggle &&
         candidate.metadata().contains(std::string(MetadataKey::systemToggle));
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

LauncherCommands::LauncherCommands(LauncherViewModel& model) : model_(model) {}

// --- Selection ---

void LauncherCommands::selectPrevious() { moveSelection(-1); }

void LauncherCommands::selectNext() { moveSelection(+1); }

void LauncherCommands::moveSelection(int step) {
  withdrawConfirmation();
  model_.setConfirmingRowId(std::nullopt);  // the clean-up's question too
  if (model_.isActionsMenuOpen()) {
    model_.setActionsSelectedIndex(
        wrapped(model_.actionsSelectedIndex(), step, model_.actionsMenuItems().size()));
    return;
  }
  if (model_.candidates().empty()) return;
  model_.setSelectedIndex(wrapped(model_.selectedIndex(), step, model_.candidates().size()));
  QuickLookPreviewManager* quickLook = model_.services().quickLook;
  if (!quickLook) return;
  const std::optional<SearchCandidate> selected = model_.selectedCandidate();
  quickLook->setPreviewURL(selected ? selected->path() : std::nullopt);
}

// --- Activation ---

void LauncherCommands::activateSelected(std::optional<SearchAction> action) {
  if (model_.isRenaming()) {
    model_.renameSession().commit();
    return;
  }
  if (model_.isActionsMenuOpen()) {
    performSelectedAction();
    return;
  }
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  if (chosen) activate(*chosen, action);
}

void LauncherCommands::activate(const SearchCandidate& chosen, std::optional<SearchAction> action) {
  if (onlyAsked(chosen)) return;
  if (chosen.id() == CandidateId::purgeSummary) {
    trashDuplicates(chosen);
  } else if (isTrashFileRow(chosen) && action == SearchAction::showInFinder) {
    openChosen(withoutCleanUpAction(chosen), SearchAction::showInFinder);
  } else if (isTrashFileRow(chosen)) {
    trashCleanUpFile(chosen);
  } else if (isToggleRow(chosen)) {
    runToggle(chosen);
  } else {
    openChosen(chosen, action.value_or(SearchAction::open));
  }
}

// The toggle's tool runs off the main thread; the launcher closes once it has done, and stays
// open to say in its status line what could not be done.
void LauncherCommands::runToggle(const SearchCandidate& candidate) {
  learnRoute(candidate);
  std::optional<std::string> top;
  if (!model_.candidates().empty()) top = model_.candidates().front().id();
  model_.runOffMain(
      [dispatch = model_.services().dispatch, candidate, query = model_.query(),
       rank = std::int64_t{model_.selectedIndex()}, top]() -> std::optional<std::string> {
        if (!dispatch) return std::nullopt;
        return dispatch(candidate, SearchAction::open, query, rank, top).toggleFailure;
      },
      [this](std::optional<std::string> failure) {
        if (failure) {
          model_.setStatusMessage(*failure);
          return;
        }
        model_.dismissLauncher();
      });
}

// A row's Run in the actions menu is its Return: a question first where Return asks one.
bool LauncherCommands::runsAsReturn(const ResultAction& action, const SearchCandidate& target) {
  return action.kind().value() == ResultAction::Kind::Case::open &&
         target.type() == SearchCandidateType::systemToggle;
}

bool LauncherCommands::onlyAsked(const SearchCandidate& chosen) {
  const Confirmation* confirmation = confirmationFor(chosen.id());
  if (!confirmation) return false;
  if (model_.confirmingRowId() == chosen.id()) {
    model_.setConfirmingRowId(std::nullopt);
    return false;
  }
  statusBeforeQuestion_ = model_.statusMessage();
  model_.setConfirmingRowId(chosen.id());
  model_.setStatusMessage(std::string(confirmation->prompt));
  return true;
}

void LauncherCommands::withdrawConfirmation() {
  const std::optional<std::string>& rowId = model_.confirmingRowId();
  if (!rowId) return;
  const Confirmation* confirmation = confirmationFor(*rowId);
  if (confirmation && confirmation->outlivesEscapeAndTyping) return;
  model_.setConfirmingRowId(std::nullopt);
  if (confirmation && model_.statusMessage() == confirmation->prompt) {
    model_.setStatusMessage(statusBeforeQuestion_);
  }
}

// Trashes the duplicates a fresh scan finds, and only when they are still the ones shown.
void LauncherCommands::trashDuplicates(const SearchCandidate& summary) {
  dispatchCleanUp(summary, SearchAction::purgeDownloads,
                  [this](std::optional<TrashOutcome> trash, bool sameSearch) {
                    showPurgeOutcome(trash.value_or(TrashOutcome{}), sameSearch);
                  });
}

// Rows of a search typed while the files were moving are not the ones the outcome is about.
void LauncherCommands::showPurgeOutcome(const TrashOutcome& trash, bool sameSearch) {
  if (trash.listChanged) {
    // A new search shows the duplicates there are now.
    if (sameSearch) model_.searchDriver().handleQueryChange();
    return;
  }
  model_.setStatusMessage(trash.purgeMessage().value_or(""));
  if (trash.movedCount == 0 || !sameSearch) return;
  Candidates kept;
  for (const SearchCandidate& row : model_.candidates()) {
    if (!row.id().starts_with(CandidateId::purge)) kept.push_back(row);
  }
  model_.setCandidates(std::move(kept));
  keepSelectionInRange();
}

void LauncherCommands::trashCleanUpFile(const SearchCandidate& candidate) {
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

void LauncherCommands::showTrashedFile(const SearchCandidate& candidate,
                                       const std::optional<TrashOutcome>& trash,
                                       bool sameSearch) {
  if (!trash || trash->movedCount == 0) {
    model_.setStatusMessage("Couldn’t move “" + displayName(candidate) + "” to the Trash");
    return;
  }
  model_.setStatusMessage(std::string(kMovedToTrash));
  if (sameSearch) removeCandidate(candidate.id());
}

void LauncherCommands::dispatchCleanUp(
    const SearchCandidate& candidate, SearchAction action,
    std::function<void(std::optional<TrashOutcome> trash, bool sameSearch)> shown) {
  model_.runOffMain(
      [dispatch = model_.services().dispatch, candidate, action,
       query = model_.query()]() -> std::optional<TrashOutcome> {
        if (!dispatch) return std::nullopt;
        return dispatch(candidate, action, query, std::nullopt, std::nullopt).trash;
      },
      [this, generation = model_.searchGeneration(), query = model_.query(),
       shown = std::move(shown)](std::optional<TrashOutcome> trash) {
        shown(std::move(trash),
              generation == model_.searchGeneration() && query == model_.query());
      });
}

void LauncherCommands::openChosen(const SearchCandidate& candidate, SearchAction action) {
  learnRoute(candidate);
  dispatch(candidate, action, model_.selectedIndex(), model_.candidates().front().id());
  model_.dismissLauncher();
}

ActionDispatcher::Outcome LauncherCommands::dispatch(
    const SearchCandidate& candidate, SearchAction action, std::optional<std::int64_t> rank,
    const std::optional<std::string>& topCandidateId) {
  if (!model_.services().dispatch) return {};
  return model_.services().dispatch(candidate, action, model_.query(), rank, topCandidateId);
}

void LauncherCommands::keepSelectionInRange() {
  const std::size_t count = model_.candidates().size();
  if (static_cast<std::size_t>(model_.selectedIndex()) < count) return;
  model_.setSelectedIndex(count == 0 ? 0 : static_cast<int>(count) - 1);
}

void LauncherCommands::showSelectedInFinder() {
  if (model_.isRenaming() || model_.isActionsMenuOpen()) return;
  activateSelected(SearchAction::showInFinder);
}

void LauncherCommands::handleOptionReturn() {
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  // A source page the safety check refuses counts as none.
  if (!chosen || !chosen->sourceUrl() || !BrowserHistory::safeURL(*chosen->sourceUrl())) return;
  dispatch(*chosen, SearchAction::openSourceUrl);
  model_.dismissLauncher();
}

void LauncherCommands::handleCommandDelete() {
  if (model_.isRenaming() || model_.isActionsMenuOpen() || !model_.services().actions) return;
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  if (!chosen) return;
  applyOffMain([actions = model_.services().actions, chosen] { return actions->trash(*chosen); },
               chosen);
}

// --- Actions menu ---

void LauncherCommands::performSelectedAction() {
  const std::optional<ResultAction> action = model_.actionsMenu().selectedItem();
  if (!action || !model_.services().actions) return;
  const std::optional<SearchCandidate>& menuTarget = model_.actionsMenu().target();
  const std::optional<SearchCandidate> target =
      menuTarget ? menuTarget : model_.selectedCandidate();
  const auto actions = model_.services().actions;
  if (!target) {
    applyOffMain([actions] { return actions->undoLast(); }, std::nullopt);
    return;
  }
  if (runsAsReturn(*action, *target)) {
    model_.actionsMenu().close();
    activate(*target, std::nullopt);
    return;
  }
  performOn(*action, *target);
}

std::vector<ResultAction> LauncherCommands::quickActions() const {
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  if (model_.isRenaming() || !chosen) return {};
  return ResultActionRegistry::quickActions(*chosen);
}

void LauncherCommands::performQuickAction(const ResultAction& action) {
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  if (model_.isRenaming() || !chosen || !model_.services().actions) return;
  model_.actionsMenu().close();
  if (runsAsReturn(action, *chosen)) {
    activate(*chosen, std::nullopt);
    return;
  }
  performOn(action, *chosen);
}

void LauncherCommands::performOn(const ResultAction& action, const SearchCandidate& target) {
  const auto actions = model_.services().actions;
  if (action.kind().value() == ResultAction::Kind::Case::chooseFolder && target.path()) {
    const std::optional<Url> folder = actions->askWhereToMove(target);
    if (!folder) {
      apply(ActionOutcome::stays(), target);
      return;
    }
    performOn(ResultAction(ResultAction::Kind::moveToFolder(*folder), action.title(),
                           action.systemImage()),
              target);
    return;
  }
  if (changesFiles(action)) {
    applyOffMain([actions, action, target, query = model_.query()] {
      return actions->perform(action, target, query);
    }, target);
    return;
  }
  apply(actions->perform(action, target, model_.query()), target);
}

std::optional<std::string> LauncherCommands::primaryActionTitle() const {
  if (model_.isRenaming()) return std::string(kRenameTitle);
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  if (!chosen) return std::nullopt;
  return ResultActionRegistry::primaryTitle(*chosen, model_.isRunning(*chosen));
}

// --- Preview ---

void LauncherCommands::togglePreview() {
  const bool wanted = !model_.previewVisible();
  model_.setPreviewVisible(wanted);
  model_.services().settings->setPreviewPaneEnabled(wanted);
  // Shown, the selected row's preview is prepared; hidden, what is being prepared stops.
  model_.schedulePreview();
}

void LauncherCommands::toggleQuickLook() {
  if (!model_.services().quickLook) return;
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  model_.services().quickLook->toggleQuickLook(chosen ? chosen->path() : std::nullopt);
}

// --- Undo ---

// A clean-up batch goes back whatever its age, but only while it is the newest change: an
// older batch must not pre-empt undoing the move the user just made.
bool LauncherCommands::handleCommandZ() {
  const LauncherServices& services = model_.services();
  if (model_.isRenaming() || !services.undoStack) return false;
  if (services.undoStack->latestBelongsToNewestBatch()) {
    undoNewestBatch();
    return true;
  }
  const Date now = services.clock->now();
  // A change still under way is the one undone, once it has ended.
  const bool recent =
      fileChangeRuns_ || services.undoStack->latest(kSingleUndoWindowSeconds, now);
  if (!recent || !services.actions) return false;
  applyOffMain([actions = services.actions] { return actions->undoLast(); }, std::nullopt);
  return true;
}

void LauncherCommands::undoNewestBatch() {
  changeFiles([this, undoStack = model_.services().undoStack]() -> std::function<void()> {
    std::size_t restored = 0;
    try {
      restored = undoStack->undoLatestBatch().size();
    } catch (const FileOperationError&) {
      // The batch went in the meantime; nothing was restored.
    }
    return [this, restored] {
      model_.setStatusMessage(restoredMessage(restored));
      // The files are back: list them again.
      if (restored > 0) model_.quietRefresh().scheduleRefresh();
    };
  });
}

void LauncherCommands::applyOffMain(std::function<ActionOutcome()> change,
                                    std::optional<SearchCandidate> candidate) {
  model_.actionsMenu().close();
  changeFiles([this, change = std::move(change), candidate = std::move(candidate)] {
    return std::function<void()>(
        [this, outcome = change(), candidate] { applyLate(outcome, candidate); });
  });
}

void LauncherCommands::changeFiles(FileChange change) {
  fileChanges_.push_back(std::move(change));
  if (!fileChangeRuns_) startNextFileChange();
}

void LauncherCommands::startNextFileChange() {
  fileChangeRuns_ = !fileChanges_.empty();
  if (!fileChangeRuns_) return;
  FileChange next = std::move(fileChanges_.front());
  fileChanges_.pop_front();
  model_.runOffMain(std::move(next), [this](std::function<void()> shown) {
    shown();
    startNextFileChange();
  });
}

bool LauncherCommands::changesFiles(const ResultAction& action) {
  using Case = ResultAction::Kind::Case;
  const Case kind = action.kind().value();
  return kind == Case::moveToFolder || kind == Case::trash || kind == Case::undoLast;
}

// --- Dismissal and settings ---

void LauncherCommands::dismiss() {
  withdrawConfirmation();
  if (model_.isRenaming()) {
    model_.renameSession().cancel();
    return;
  }
  if (model_.isActionsMenuOpen()) {
    if (!model_.actionsMenu().back()) model_.actionsMenu().close();
    return;
  }
  model_.dismissLauncher();
}

void LauncherCommands::openSettings() {
  model_.actionsMenu().close();
  model_.dismissLauncher();
  model_.openSettingsWindow();
}

// --- Outcomes ---

void LauncherCommands::apply(const ActionOutcome& outcome,
                             const std::optional<SearchCandidate>& candidate) {
  using Kind = ActionOutcome::Next::Kind;
  if (outcome.next && outcome.next->kind() == Kind::rename && candidate) {
    model_.renameSession().begin(*candidate);
    return;
  }
  if (outcome.next && outcome.next->kind() == Kind::submenu) {
    model_.actionsMenu().enterSubmenu(outcome.next->title(), outcome.next->items());
    return;
  }
  model_.actionsMenu().close();
  if (outcome.message) model_.setStatusMessage(*outcome.message);
  if (outcome.removedCandidateId) removeCandidate(*outcome.removedCandidateId);
  if (outcome.refreshResults) model_.searchDriver().handleQueryChange();
  if (outcome.closeLauncher) model_.dismissLauncher();
}

void LauncherCommands::applyLate(const ActionOutcome& outcome,
                                 const std::optional<SearchCandidate>& candidate) {
  if (outcome.next) {
    apply(outcome, candidate);
    return;
  }
  const bool renaming = model_.isRenaming();
  if (outcome.message && !renaming) model_.setStatusMessage(*outcome.message);
  if (outcome.removedCandidateId) removeCandidate(*outcome.removedCandidateId);
  // A search now would search the name being typed.
  if (outcome.refreshResults && !renaming) model_.searchDriver().handleQueryChange();
  if (outcome.closeLauncher) model_.dismissLauncher();
}

void LauncherCommands::removeCandidate(const std::string& id) {
  Candidates rows = model_.candidates();
  const auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const SearchCandidate& row) { return row.id() == id; });
  if (found == rows.end()) return;
  rows.erase(found);
  model_.setCandidates(std::move(rows));  // schedules a preview and lays the panel out
  keepSelectionInRange();
}

// --- Route learning ---

std::optional<MivoraPlan::Route> LauncherCommands::routeLearnedFrom(
    const SearchCandidate& candidate) {
  const auto& learned = ResultKinds::of(candidate.type()).learnedRoute;
  if (!learned) return std::nullopt;
  const std::optional<std::string_view> name = learned(candidate);
  if (!name) return std::nullopt;
  return enumFromString<MivoraPlan::Route>(*name);
}

// Only a choice for a query the rule engine could not route teaches anything; the example is
// written off the main thread and nobody waits for it.
void LauncherCommands::learnRoute(const SearchCandidate& candidate) {
  const LauncherServices& services = model_.services();
  if (!services.settings->learnFromChoices() || !services.recordRouteExample) return;
  const std::optional<MivoraPlan>& plan = model_.searchDriver().currentPlan();
  if (!plan || plan->route != MivoraPlan::Route::any ||
      plan->planner != MivoraPlan::kFastPlanner) {
    return;
  }
  const std::optional<MivoraPlan::Route> route = routeLearnedFrom(candidate);
  if (!route) return;
  services.runInBackground([record = services.recordRouteExample, text = plan->rawQuery,
                            route = *route, now = services.clock->now()] {
    record(text, route, now);
  });
}

}  // namespace mivora
