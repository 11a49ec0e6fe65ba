#include "ui/launcher/ActionMenuRow.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

constexpr double kHorizontalPadding = 9;
constexpr double kVerticalPadding = 6;
constexpr double kSpacing = 9;
constexpr double kIconBoxWidth = 18;
constexpr int kIconSize = 12;
constexpr double kMinimumGap = 6;
constexpr double kCornerRadius = 7;
constexpr double kHintOpacity = 0.65;

QFont titleFont() { return LauncherStyle::font(12.5, QFont::Medium); }
QFont hintFont() { return LauncherStyle::font(10.5, QFont::Medium, /*rounded=*/true); }

}  // namespace

ActionMenuRow::ActionMenuRow(QWidget* parent) : QWidget(parent) { setFixedHeight(idealHeight()); }

void ActionMenuRow::setAction(ResultAction action, bool isSelected) {
  action_ = std::move(action);
  isSelected_ = isSelected;
  update();
}

QString ActionMenuRow::trailingText() const {
  if (!action_) return {};
  if (action_->opensSubmenu) return QStringLiteral("›");
  if (action_->hint) return QString::fromStdString(*action_->hint);
  return {};
}

int ActionMenuRow::idealHeight() {
  const double lineHeight = std::max(QFontMetricsF(titleFont()).height(), double{kIconSize});
  return static_cast<int>(std::ceil(lineHeight + 2 * kVerticalPadding));
}

QColor ActionMenuRow::foreground(bool dark) const {
  if (isSelected_) return LauncherStyle::white();
  if (action_ && action_->isDestructive) return LauncherStyle::named("red");
  return LauncherStyle::primary(dark);
}

void ActionMenuRow::paintEvent(QPaintEvent*) {
  if (!action_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  const QRectF box = rect();
  if (isSelected_) {
    QPainterPath highlight;
    highlight.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.fillPath(highlight, LauncherStyle::accent());
  }

  const QColor color = foreground(dark);
  const QRectF content =
      box.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
  const QRectF iconBox(content.left(), content.top(), kIconBoxWidth, content.height());
  const QPixmap icon =
      SymbolIcons::pixmap(action_->systemImage(), kIconSize, color, devicePixelRatioF());
  if (!icon.isNull()) {
    const QRectF iconRect(0, 0, kIconSize, kIconSize);
    painter.drawPixmap(iconRect.translated(iconBox.center() - iconRect.center()), icon,
                       QRectF(icon.rect()));
  }

  const QString hint = trailingText();
  const QFontMetricsF hintMetrics(hintFont());
  const double hintWidth = hint.isEmpty() ? 0 : hintMetrics.horizontalAdvance(hint);
  const double titleLeft = iconBox.right() + kSpacing;
  // The flexible space before the hint has the stack's spacing on both of its sides.
  const double titleWidth =
      std::max(0.0, content.right() - titleLeft - hintWidth - 2 * kSpacing - kMinimumGap);
  const QFontMetricsF titleMetrics(titleFont());
  const QString title =
      titleMetrics.elidedText(QString::fromStdString(action_->title()), Qt::ElideRight, titleWidth);
  painter.setPen(color);
  painter.setFont(titleFont());
  painter.drawText(QRectF(titleLeft, content.top(), titleWidth, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
  if (!hint.isEmpty()) {
    QColor hintColor = color;
    hintColor.setAlphaF(static_cast<float>(color.alphaF() * kHintOpacity));
    painter.setPen(hintColor);
    painter.setFont(hintFont());
    painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, hint);
  }
}

void ActionMenuRow::mousePressEvent(QMouseEvent* event) {
  isPressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

// A click is a press and a release on the row, as a tap is.
void ActionMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool clicked = isPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
  isPressed_ = false;
  event->accept();
  if (clicked && onClick) onClick();
}

}  // namespace mivora
