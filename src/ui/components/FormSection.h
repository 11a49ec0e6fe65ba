#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QVBoxLayout;

namespace mivora {

class FootnoteText;

// One section of a settings page in the grouped style: a heading, a rounded box of rows, and
// an optional footnote below the box. A labelled row puts its label in the left column and
// its control right-aligned; the label column is as wide as the widest label of the section,
// so the controls line up.
class FormSection : public QWidget {
 public:
  explicit FormSection(const QString& heading, QWidget* parent = nullptr);

  // A row of a label and a control (a switch, a picker, a value label).
  void addRow(const QString& label, QWidget* control);
  // A row the widget fills (an action row, a list entry, a notice).
  void addWidget(QWidget* widget);
  // The text below the box; an empty text removes it.
  void setFootnote(const QString& text);
  FootnoteText* footnote() const { return footnote_; }

 private:
  QWidget* box_;
  QGridLayout* rows_;
  QVBoxLayout* outer_;
  FootnoteText* footnote_ = nullptr;
  int rowCount_ = 0;
};

// A switch-like check box of a settings row: the title is the row's label, the box only
// shows and flips the state.
QCheckBox* makeSettingSwitch(bool checked, QWidget* parent = nullptr);

// A page of sections: a scroll area whose content stacks the sections, 20 pixels apart.
class FormPage : public QWidget {
 public:
  explicit FormPage(QWidget* parent = nullptr);
  void addSection(QWidget* section);
  // Adds the stretch below the last section; call once after the sections.
  void finish();

 private:
  QVBoxLayout* content_;
};

}  // namespace mivora
