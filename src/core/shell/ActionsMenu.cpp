#include "core/shell/ActionsMenu.h"

#include <string_view>
#include <utility>

#include "core/files/FileUndoStack.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/ResultActionRegistry.h"

namespace mivora {
namespace {

constexpr std::string_view kNoActions = "No actions for this result";
constexpr std::string_view kUndoMenuTitle = "Undo";

}  // namespace

ActionsMenu::ActionsMenu(LauncherViewModel& model) : model_(model) {}

std::optional<ResultAction> ActionsMenu::selectedItem() const {
  const int index = model_.actionsSelectedIndex();
  const std::vector<ResultAction>& items = model_.actionsMenuItems();
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return std::nullopt;
  return items[static_cast<std::size_t>(index)];
}

void ActionsMenu::toggle() {
  if (model_.isActionsMenuOpen()) {
    close();
    return;
  }
  if (model_.isRenaming()) return;
  const LauncherServices& services = model_.services();
  const std::optional<MoveRecord> undo =
      services.undoStack ? services.undoStack->latest() : std::nullopt;
  const std::optional<SearchCandidate> chosen = model_.selectedCandidate();
  if (!chosen) {
    if (!undo) return;
    target_.reset();
    model_.setActionsMenuTitle(std::string(kUndoMenuTitle));
    model_.setActionsMenuItems({ResultActionRegistry::undoEntry(*undo)});
    model_.setActionsSelectedIndex(0);
    return;
  }
  std::vector<ResultAction> actions =
      ResultActionRegistry::actions(*chosen, undo, model_.isRunning(*chosen));
  if (actions.empty()) {
    model_.setStatusMessage(std::string(kNoActions));
    return;
  }
  open(*chosen, chosen->title(), std::move(actions));
}

void ActionsMenu::open(SearchCandidate target, std::string title,
                       std::vector<ResultAction> items) {
  target_ = std::move(target);
  stack_.clear();
  model_.setActionsMenuTitle(std::move(title));
  model_.setActionsMenuItems(std::move(items));
  model_.setActionsSelectedIndex(0);
}

void ActionsMenu::enterSubmenu(std::string title, std::vector<ResultAction> items) {
  stack_.push_back(MenuLevel{model_.actionsMenuTitle(), model_.actionsMenuItems()});
  model_.setActionsMenuTitle(std::move(title));
  model_.setActionsMenuItems(std::move(items));
  model_.updatePanelHeight();
  model_.setActionsSelectedIndex(0);
}

bool ActionsMenu::back() {
  if (stack_.empty()) return false;
  MenuLevel parent = std::move(stack_.back());
  stack_.pop_back();
  model_.setActionsMenuTitle(std::move(parent.title));
  model_.setActionsMenuItems(std::move(parent.items));
  model_.setActionsSelectedIndex(0);
  return true;
}

void ActionsMenu::close() {
  if (model_.isActionsMenuOpen()) model_.setActionsMenuItems({});
  stack_.clear();
  target_.reset();
  model_.setActionsSelectedIndex(0);
}

}  // namespace mivora
