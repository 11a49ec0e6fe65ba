#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

namespace mivora {

// A plain text that acts when clicked, not a button: the first-run window's "Back",
// "Continue without Local AI" and "Skip for now".
class ClickableText : public QLabel {
 public:
  ClickableText(const QString& text, const QColor& color, std::function<void()> action,
                QWidget* parent = nullptr);

  // What a click does (tests).
  void click();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> action_;
};

}  // namespace mivora
