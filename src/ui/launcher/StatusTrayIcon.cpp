#include "ui/launcher/StatusTrayIcon.h"

#include <QCursor>

#include "ui/launcher/ApplicationIcon.h"
#include "ui/launcher/MenuText.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {

StatusTrayIcon::StatusTrayIcon(StatusMenuModel& model,
                               std::function<StatusMenuModel::State()> currentState,
                               std::function<void(Command)> perform)
    : model_(model), currentState_(std::move(currentState)), perform_(std::move(perform)) {
  icon_.setIcon(ApplicationIcon::icon());
  icon_.setToolTip(QStringLiteral("Orvanta"));
  build();
  icon_.setContextMenu(&menu_);
  QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { refresh(); });
  // Trays that report a plain click instead of asking for the context menu get the menu too.
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
                   });
}

StatusTrayIcon::~StatusTrayIcon() { icon_.hide(); }

bool StatusTrayIcon::show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_.show();
  return true;
}

void StatusTrayIcon::build() {
  for (const StatusMenuModel::Item& item : model_.items()) {
    if (item.isSeparator()) {
      actions_.push_back(menu_.addSeparator());
      continue;
    }
    QAction* action = menu_.addAction(menuText(item.title));
    if (!item.systemImage.empty()) action->setIcon(SymbolIcons::icon(item.systemImage));
    if (!item.keyEquivalent.empty()) {
      action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(item.keyEquivalent)));
    }
    action->setVisible(!item.isHidden);
    const Command command = *item.command;
    QObject::connect(action, &QAction::triggered, &menu_, [this, command] { perform_(command); });
    actions_.push_back(action);
  }
}

void StatusTrayIcon::refresh() {
  model_.refresh(currentState_());
  const auto& items = model_.items();
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (items[index].isSeparator()) continue;
    actions_[index]->setText(menuText(items[index].title));
    actions_[index]->setVisible(!items[index].isHidden);
  }
}

}  // namespace mivora
