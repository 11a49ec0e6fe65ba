#include "core/shell/RenameSession.h"

#include <memory>
#include <string_view>

#include "core/model/KeyHint.h"
#include "core/shell/ActionsMenu.h"
#include "core/shell/LauncherCommands.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/shell/SearchDriver.h"

namespace mivora {
namespace {

constexpr std::string_view kRenameFailed = "Couldn’t rename";
constexpr std::string_view kRenameCancelled = "Rename cancelled";

}  // namespace

RenameSession::RenameSession(LauncherViewModel& model) : model_(model) {}

void RenameSession::begin(const SearchCandidate& candidate) {
  model_.actionsMenu().close();
  model_.searchDriver().cancelSearch();
  target_ = candidate;
  queryBeforeRename_ = model_.query();
  // Before the query changes, so that the change starts no search.
  model_.setIsRenaming(true);
  model_.setQuery(candidate.path() ? candidate.path()->lastPathComponent() : candidate.title());
  model_.setStatusMessage("Renaming “" + candidate.title() + "” — " +
                          std::string(KeyHint::kReturn) + " to confirm, " +
                          std::string(KeyHint::kEscape) + " to cancel");
}

void RenameSession::commit() {
  if (!target_) {
    cancel();
    return;
  }
  if (committing_) return;
  const std::shared_ptr<const ResultActionExecutor> actions = model_.services().actions;
  if (!actions) {
    model_.setStatusMessage(std::string(kRenameFailed));
    return;
  }
  committing_ = true;
  const SearchCandidate target = *target_;
  model_.runOffMain(
      [actions, target, name = model_.query()] { return actions->rename(target, name); },
      [this, target](ActionOutcome outcome) { renamed(target, outcome); });
}

void RenameSession::renamed(const SearchCandidate& target, const ActionOutcome& outcome) {
  committing_ = false;
  const bool stillRenaming = target_ && target_->id() == target.id();
  if (outcome.failed) {
    // Rename mode stays on so the user can correct the name.
    model_.setStatusMessage(outcome.message.value_or(std::string(kRenameFailed)));
    return;
  }
  if (stillRenaming) finish();
  model_.commands().apply(outcome, target);
}

void RenameSession::finish() {
  model_.setIsRenaming(false);
  target_.reset();
  model_.setQuery(queryBeforeRename_);
}

void RenameSession::cancel() {
  finish();
  model_.setStatusMessage(std::string(kRenameCancelled));
}

}  // namespace mivora
