#include "ui/launcher/CustomSearchField.h"

#include <QKeyEvent>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr double kFontSize = 22;

void call(const std::function<void()>& callback) {
  if (callback) callback();
}

bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

CustomSearchField::CustomSearchField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setFont(LauncherStyle::font(kFontSize));
  setPlaceholderText(QStringLiteral("Search"));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QPalette transparent = palette();
  transparent.setColor(QPalette::Base, Qt::transparent);
  setPalette(transparent);
  setAutoFillBackground(false);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { userEdited(text); });
}

void CustomSearchField::showText(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (shown != this->text()) setText(shown);
}

// The table is read top to bottom; the first matching line decides.
CustomSearchField::Command CustomSearchField::commandFor(const QKeyEvent& event) const {
  const int key = event.key();
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool command = modifiers & Qt::ControlModifier;
  const bool option = modifiers & Qt::AltModifier;
  const bool control = modifiers & Qt::MetaModifier;
  const bool shift = modifiers & Qt::ShiftModifier;

  if (key == Qt::Key_Escape) return Command::escape;
  if (command && key == Qt::Key_Comma) return Command::settings;
  if (isReturn(key)) {
    if (command) return Command::commandReturn;
    if (option) return Command::optionReturn;
    return Command::plainReturn;
  }
  if (key == Qt::Key_Backspace && command) return Command::commandDelete;
  if (command && !shift) {
    if (key == Qt::Key_K) return Command::commandK;
    if (key == Qt::Key_Y) return Command::commandY;
    if (key == Qt::Key_Z) return Command::commandZ;
  }
  if (key == Qt::Key_Up) return Command::upArrow;
  if (key == Qt::Key_Down) return Command::downArrow;
  if (key == Qt::Key_Space &&
      (shift || (isNavigatingResults_ && !command && !option && !control))) {
    return Command::quickLook;
  }
  return Command::none;
}

// QLineEdit claims some of these keys as its own shortcuts (undo, delete word, …) and a window
// may hold shortcuts of its own; accepting the override brings the launcher keys here first.
bool CustomSearchField::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      commandFor(static_cast<const QKeyEvent&>(*event)) != Command::none) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void CustomSearchField::keyPressEvent(QKeyEvent* event) {
  if (perform(commandFor(*event))) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool CustomSearchField::perform(Command command) {
  switch (command) {
    case Command::none: return false;
    case Command::escape: call(onEscape); return true;
    case Command::settings: call(onSettings); return true;
    case Command::commandReturn: call(onCommandReturn); return true;
    case Command::optionReturn: call(onOptionReturn); return true;
    case Command::plainReturn: call(onReturn); return true;
    case Command::commandDelete: call(onCommandDelete); return true;
    case Command::commandK: call(onCommandK); return true;
    case Command::commandY: call(onCommandY); return true;
    // Not handled: neither an arrow nor Space, so it ends at the text field's own undo.
    case Command::commandZ: return onCommandZ && onCommandZ();
    case Command::upArrow:
      isNavigatingResults_ = true;
      call(onUpArrow);
      return true;
    case Command::downArrow:
      isNavigatingResults_ = true;
      call(onDownArrow);
      return true;
    case Command::quickLook: call(onQuickLook); return true;
  }
  return false;
}

void CustomSearchField::userEdited(const QString& text) {
  isNavigatingResults_ = false;
  if (onTextEdited) onTextEdited(text.toStdString());
}

}  // namespace mivora
