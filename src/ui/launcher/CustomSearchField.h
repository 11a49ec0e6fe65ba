#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

namespace mivora {

// The launcher's search field and the one place where the launcher's keys are recognised.
// The launcher keys are taken before QLineEdit's own shortcuts see them and turned into the
// callbacks below; every other key is typed into the field. On Linux ⌘ is Ctrl, ⌥ is Alt,
// ⌃ is Meta (Super) and Delete is Backspace.
//
// A key of the table whose callback is absent is still swallowed. Main thread only.
class CustomSearchField : public QLineEdit {
 public:
  // What a key of the launcher's table asks for; `none` for every key typed into the field.
  enum class Command {
    none, escape, settings, commandReturn, optionReturn, plainReturn, commandDelete, commandK,
    commandY, commandZ, upArrow, downArrow, quickLook
  };

  explicit CustomSearchField(QWidget* parent = nullptr);

  std::function<void()> onUpArrow;
  std::function<void()> onDownArrow;
  std::function<void()> onReturn;
  std::function<void()> onCommandReturn;
  std::function<void()> onOptionReturn;
  std::function<void()> onCommandDelete;
  std::function<void()> onCommandK;
  std::function<void()> onCommandY;
  // True when it handled the key; otherwise the field's own undo gets it.
  std::function<bool()> onCommandZ;
  std::function<void()> onQuickLook;
  std::function<void()> onEscape;
  std::function<void()> onSettings;
  // Every change of the text by the user (typing, deleting, pasting), never by the program.
  std::function<void(const std::string& text)> onTextEdited;

  // The user has moved through the results with the arrow keys since the text last changed:
  // a plain Space then toggles Quick Look instead of typing.
  bool isNavigatingResults() const { return isNavigatingResults_; }

  // Shows a text set by the program. An equal text leaves the field alone, so the caret and
  // the selection stay where they are.
  void showText(const std::string& text);

  Command commandFor(const QKeyEvent& event) const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Runs the command's callback; false when the key goes on to the text editing.
  bool perform(Command command);
  void userEdited(const QString& text);

  bool isNavigatingResults_ = false;
};

}  // namespace mivora
