// What happens after the user has chosen something: an action's outcome turned into launcher
// changes, the in-place rename that reuses the search field, and route learning.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/model/KeyHint.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/ResultActionExecutor.h"

namespace mivora {

namespace {

constexpr std::string_view kRenameFailed = "Couldn’t rename";
constexpr std::string_view kRenameCancelled = "Rename cancelled";

std::optional<std::string> metadataValue(const SearchCandidate& candidate, std::string_view key) {
  const auto found = candidate.metadata().find(std::string(key));
  if (found == candidate.metadata().end()) return std::nullopt;
  return found->second;
}

MivoraPlan::Route fileRoute(const SearchCandidate& candidate) {
  if (metadataValue(candidate, MetadataKey::isDir) != "true") return MivoraPlan::Route::files;
  // A folder that is itself the root of its project.
  if (metadataValue(candidate, MetadataKey::projectRoot) == candidate.id()) {
    return MivoraPlan::Route::projects;
  }
  return MivoraPlan::Route::folders;
}

}  // namespace

// --- Rename ---

void LauncherViewModel::beginRename(const SearchCandidate& candidate) {
  closeActionsMenu();
  if (searchTask) searchTask->cancel();
  if (rerankTask) rerankTask->cancel();
  renameTarget = candidate;
  queryBeforeRename = query_;
  // Before the query changes, so that the change starts no search.
  setIsRenaming(true);
  setQuery(candidate.path() ? candidate.path()->lastPathComponent() : candidate.title());
  setStatusMessage("Renaming “" + candidate.title() + "” — " + std::string(KeyHint::kReturn) +
                   " to confirm, " + std::string(KeyHint::kEscape) + " to cancel");
}

void LauncherViewModel::commitRename() {
  if (!renameTarget) {
    finishRename();
    setStatusMessage(std::string(kRenameCancelled));
    return;
  }
  const SearchCandidate target = *renameTarget;
  ActionOutcome outcome = services_.actions ? services_.actions->rename(target, query_)
                                            : ActionOutcome::failure(std::string(kRenameFailed));
  if (outcome.failed) {
    // Rename mode stays on so the user can correct the name.
    setStatusMessage(outcome.message.value_or(std::string(kRenameFailed)));
    return;
  }
  finishRename();
  apply(outcome, target);
}

void LauncherViewModel::finishRename() {
  setIsRenaming(false);
  renameTarget.reset();
  setQuery(queryBeforeRename);
}

// --- Outcomes ---

void LauncherViewModel::apply(const ActionOutcome& outcome,
                              const std::optional<SearchCandidate>& candidate) {
  using Kind = ActionOutcome::Next::Kind;
  if (outcome.next && outcome.next->kind() == Kind::rename && candidate) {
    beginRename(*candidate);
    return;
  }
  if (outcome.next && outcome.next->kind() == Kind::submenu) {
    actionsMenuStack.push_back(MenuLevel{actionsMenuTitle_, actionsMenuItems_});
    setActionsMenuTitle(outcome.next->title());
    setActionsMenuItems(outcome.next->items());
    updatePanelHeight();
    setActionsSelectedIndex(0);
    return;
  }
  closeActionsMenu();
  if (outcome.message) setStatusMessage(*outcome.message);
  if (outcome.removedCandidateId) removeCandidate(*outcome.removedCandidateId);
  if (outcome.refreshResults) handleQueryChange();
  if (outcome.closeLauncher && onDismiss) onDismiss();
}

void LauncherViewModel::removeCandidate(const std::string& id) {
  Candidates rows = candidates_;
  const auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const SearchCandidate& row) { return row.id() == id; });
  if (found == rows.end()) return;
  rows.erase(found);
  setCandidates(std::move(rows));  // schedules a preview and lays the panel out
  keepSelectionInRange();
}

// --- Route learning ---

std::optional<MivoraPlan::Route> LauncherViewModel::routeLearnedFrom(
    const SearchCandidate& candidate) {
  switch (candidate.type()) {
    case SearchCandidateType::file:
      return fileRoute(candidate);
    case SearchCandidateType::application:
      return MivoraPlan::Route::apps;
    case SearchCandidateType::window:
      return MivoraPlan::Route::windows;
    case SearchCandidateType::clipboard:
      return MivoraPlan::Route::clipboard;
    default:
      return std::nullopt;
  }
}

// Only a choice for a query the rule engine could not route teaches anything; the example is
// written off the main thread and nobody waits for it.
void LauncherViewModel::learnRoute(const SearchCandidate& candidate) {
  if (!services_.settings->learnFromChoices() || !services_.recordRouteExample) return;
  if (!currentPlan || currentPlan->route != MivoraPlan::Route::any ||
      currentPlan->planner != MivoraPlan::kFastPlanner) {
    return;
  }
  const std::optional<MivoraPlan::Route> route = routeLearnedFrom(candidate);
  if (!route) return;
  services_.runInBackground([record = services_.recordRouteExample,
                             text = currentPlan->rawQuery, route = *route,
                             now = services_.clock->now()] { record(text, route, now); });
}

}  // namespace mivora
