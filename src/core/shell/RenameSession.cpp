#include "core/shell/RenameSession.h"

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
  const SearchCandidate target = *target_;
  const LauncherServices& services = model_.services();
  ActionOutcome outcome = services.actions
                              ? services.actions->rename(target, model_.query())
                              : ActionOutcome::failure(std::string(kRenameFailed));
  if (outcome.failed) {
    // Rename mode stays on so the user can correct the name.
    model_.setStatusMessage(outcome.message.value_or(std::string(kRenameFailed)));
    return;
  }
  finish();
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
