#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <vector>

#include "core/shell/StatusMenuModel.h"

namespace mivora {

// The status item: a tray icon whose menu shows what the menu model says, refreshed each time
// it opens. Where the desktop has no tray the program runs on without it.
class StatusTrayIcon {
 public:
  using Command = StatusMenuModel::Command;

  StatusTrayIcon(StatusMenuModel& model, std::function<StatusMenuModel::State()> currentState,
                 std::function<void(Command)> perform);
  ~StatusTrayIcon();
  StatusTrayIcon(const StatusTrayIcon&) = delete;
  StatusTrayIcon& operator=(const StatusTrayIcon&) = delete;

  // Shows the icon; false when the desktop has no tray.
  bool show();
  QMenu& menu() { return menu_; }
  // Recomputes the warnings and brings the menu's entries up to date (the menu is opening).
  void refresh();

 private:
  void build();

  StatusMenuModel& model_;
  std::function<StatusMenuModel::State()> currentState_;
  std::function<void(Command)> perform_;
  QMenu menu_;
  QSystemTrayIcon icon_;
  std::vector<QAction*> actions_;  // one per model item, in order
};

}  // namespace mivora
