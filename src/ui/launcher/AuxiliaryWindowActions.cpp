#include "ui/launcher/AuxiliaryWindowActions.h"

#include <QAction>
#include <QWidget>

namespace mivora {
namespace {

void addAction(QWidget& window, const QKeySequence& keys, std::function<void()> command) {
  auto* action = new QAction(&window);
  action->setShortcut(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, &window,
                   [command = std::move(command)] { command(); });
  window.addAction(action);
}

}  // namespace

void addAuxiliaryWindowActions(QWidget& window, std::function<void()> openSettings,
                               std::function<void()> quit) {
  addAction(window, QKeySequence(Qt::CTRL | Qt::Key_Comma), std::move(openSettings));
  addAction(window, QKeySequence(Qt::CTRL | Qt::Key_Q), std::move(quit));
}

void addCloseWindowActions(QWidget& window) {
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
    addAction(window, keys, [&window] { window.close(); });
  }
}

}  // namespace mivora
