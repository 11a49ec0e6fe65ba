#include "ui/launcher/AtFilterChip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

constexpr double kIconSize = 11;
constexpr double kLabelFontSize = 12;
constexpr double kSpacing = 6;
constexpr double kHorizontalPadding = 11;
constexpr double kVerticalPadding = 6;
constexpr double kOutlineWidth = 0.5;
constexpr double kContentOpacity = 0.9;

QFont labelFont() { return LauncherStyle::font(kLabelFontSize, QFont::Medium); }

}  // namespace

AtFilterChip::AtFilterChip(AtFilterOption option, std::function<void()> action, QWidget* parent)
    : QWidget(parent), option_(std::move(option)), action_(std::move(action)) {
  setFixedSize(sizeHint());
}

QSize AtFilterChip::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  const double width = 2 * kHorizontalPadding + kIconSize + kSpacing +
                       metrics.horizontalAdvance(QString::fromStdString(option_.label));
  const double height = 2 * kVerticalPadding + std::max(kIconSize, metrics.height());
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void AtFilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  const QRectF capsule = QRectF(rect()).adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth,
                                                 -kOutlineWidth);
  const double radius = capsule.height() / 2;
  QPainterPath shape;
  shape.addRoundedRect(capsule, radius, radius);
  painter.fillPath(shape, LauncherStyle::primary(dark, isHovered_ ? 0.10 : 0.06));
  painter.setPen(QPen(LauncherStyle::primary(dark, isHovered_ ? 0.16 : 0.08), kOutlineWidth));
  painter.drawPath(shape);

  const QColor content = LauncherStyle::primary(dark, kContentOpacity);
  const QRectF iconBox(kHorizontalPadding, 0, kIconSize, height());
  SymbolIcons::paint(painter, iconBox, option_.systemImage, kIconSize, content);
  painter.setPen(content);
  painter.setFont(labelFont());
  const QRectF labelBox(iconBox.right() + kSpacing, 0, width(), height());
  painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(option_.label));
}

void AtFilterChip::enterEvent(QEnterEvent*) {
  isHovered_ = true;
  update();
}

void AtFilterChip::leaveEvent(QEvent*) {
  isHovered_ = false;
  update();
}

void AtFilterChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) {
    action_();
  }
}

}  // namespace mivora
