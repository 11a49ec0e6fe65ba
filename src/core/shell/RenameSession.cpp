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
  ++session_;
  committing_ = false;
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
  model_.commands().changeFiles(
      [this, actions, session = session_, target = *target_, name = model_.query()] {
        ActionOutcome outcome = actions->rename(target, name);
        return std::function<void()>([this, session, target, outcome = std::move(outcome)] {
          renamed(session, target, outcome);
        });
      });
}

void RenameSession::renamed(int session, const SearchCandidate& target,
                            const ActionOutcome& outcome) {
  if (session != session_) {
    // Ended or begun anew meanwhile: a rename that happened still shows.
    if (!outcome.failed) model_.commands().applyLate(outcome, target);
    return;
  }
  committing_ = false;
  if (outcome.failed) {
    // Rename mode stays on so the user can correct the name.
    model_.setStatusMessage(outcome.message.value_or(std::string(kRenameFailed)));
    return;
  }
  finish();
  model_.commands().apply(outcome, target);
}

void RenameSession::finish() {
  ++session_;
  committing_ = false;
  model_.setIsRenaming(false);
  target_.reset();
  model_.setQuery(queryBeforeRename_);
}

void RenameSession::cancel() {
  finish();
  model_.setStatusMessage(std::string(kRenameCancelled));
}

}  // namespace mivora
