#include "ui/onboarding/ClickableText.h"

#include <QMouseEvent>

namespace mivora {

ClickableText::ClickableText(const QString& text, const QColor& color,
                             std::function<void()> action, QWidget* parent)
    : QLabel(text, parent), action_(std::move(action)) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

void ClickableText::click() {
  if (action_) action_();
}

void ClickableText::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

}  // namespace mivora
