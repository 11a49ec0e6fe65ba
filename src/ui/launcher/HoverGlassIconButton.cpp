#include "ui/launcher/HoverGlassIconButton.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

constexpr double kHoverFillOpacity = 0.08;

}  // namespace

HoverGlassIconButton::HoverGlassIconButton(std::string systemName, double size, double opacity,
                                           bool isEnabled, const QString& tooltip,
                                           std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      systemName_(std::move(systemName)),
      size_(size),
      opacity_(opacity),
      action_(std::move(action)) {
  tooltip_ = tooltip;
  setCursor(Qt::ArrowCursor);
  const int side = static_cast<int>(std::ceil(size_ + 2 * kPadding));
  setFixedSize(side, side);
  setButtonEnabled(isEnabled);
}

QSize HoverGlassIconButton::sizeHint() const { return size(); }

void HoverGlassIconButton::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void HoverGlassIconButton::setButtonEnabled(bool isEnabled) {
  setEnabled(isEnabled);
  // A disabled button cannot be hovered, so it shows no help either.
  setToolTip(isEnabled ? tooltip_ : QString());
  if (!isEnabled) isHovered_ = false;
  update();
}

void HoverGlassIconButton::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  if (isHovered_ && isEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(LauncherStyle::primary(dark, kHoverFillOpacity));
    painter.drawEllipse(QRectF(rect()));
  }
  SymbolIcons::paint(painter, QRectF(rect()), systemName_, size_,
                      LauncherStyle::secondary(dark, isHovered_ ? 1.0 : opacity_));
}

void HoverGlassIconButton::enterEvent(QEnterEvent*) {
  if (!isEnabled()) return;
  isHovered_ = true;
  update();
}

void HoverGlassIconButton::leaveEvent(QEvent*) {
  isHovered_ = false;
  isPressed_ = false;
  update();
}

void HoverGlassIconButton::mousePressEvent(QMouseEvent* event) {
  isPressed_ = event->button() == Qt::LeftButton && isInCircle(event->position());
  event->setAccepted(isPressed_);
}

void HoverGlassIconButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool clicked = isPressed_ && isInCircle(event->position());
  isPressed_ = false;
  if (clicked && isEnabled() && action_) action_();
}

bool HoverGlassIconButton::isInCircle(const QPointF& point) const {
  const QPointF centre = QRectF(rect()).center();
  const double radius = width() / 2.0;
  const QPointF offset = point - centre;
  return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

}  // namespace mivora
