#pragma once

#include <QLabel>
#include <QString>

namespace mivora {

// A section footnote or notice: the text verbatim, caption size, secondary colour, wrapped
// onto as many lines as its width needs and never cut off.
class FootnoteText : public QLabel {
 public:
  explicit FootnoteText(const QString& text, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyStyle();
};

}  // namespace mivora
