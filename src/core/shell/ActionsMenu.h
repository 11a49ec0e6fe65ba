#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/ResultAction.h"

namespace mivora {

class LauncherViewModel;

// The launcher's actions menu: what it acts on, the levels above a submenu, and moving its
// selection. Its items, title and selected index are published fields of the view model
// (`actionsMenuItems`, `actionsMenuTitle`, `actionsSelectedIndex`); the menu is open while it
// has items, and the launcher's commands move its selection and perform its items. Main
// thread only.
class ActionsMenu {
 public:
  struct MenuLevel {
    std::string title;
    std::vector<ResultAction> items;
  };

  explicit ActionsMenu(LauncherViewModel& model);
  ActionsMenu(const ActionsMenu&) = delete;
  ActionsMenu& operator=(const ActionsMenu&) = delete;

  // The levels a submenu was entered from, the top first.
  const std::vector<MenuLevel>& stack() const { return stack_; }
  // The result the menu acts on; none for the undo-only menu of an empty selection.
  const std::optional<SearchCandidate>& target() const { return target_; }
  // The item the selection is on; none when the menu is closed.
  std::optional<ResultAction> selectedItem() const;

  // Opens the menu of the selected result (or, with nothing selected, the undo of the latest
  // change), or closes an open one. Does nothing while renaming.
  void toggle();
  // Opens the menu for `target` at its top level.
  void open(SearchCandidate target, std::string title, std::vector<ResultAction> items);
  // Shows a submenu, remembering the level it was entered from.
  void enterSubmenu(std::string title, std::vector<ResultAction> items);
  // One menu level up; false when already at the top.
  bool back();
  // Empties the menu and forgets its target and levels; the title stays.
  void close();

 private:
  LauncherViewModel& model_;
  std::vector<MenuLevel> stack_;
  std::optional<SearchCandidate> target_;
};

}  // namespace mivora
