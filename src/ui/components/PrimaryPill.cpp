#include "ui/components/PrimaryPill.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {

namespace {
constexpr double kTitlePx = 13;
constexpr double kMarginX = 18;
constexpr double kMarginY = 8;
constexpr double kDisabledFill = 0.15;

QFont titleFont() { return LauncherStyle::font(kTitlePx, QFont::DemiBold); }
}  // namespace

PrimaryPill::PrimaryPill(QString title, bool isEnabled, std::function<void()> action,
                         QWidget* parent)
    : QWidget(parent), title_(std::move(title)), isEnabled_(isEnabled), action_(std::move(action)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void PrimaryPill::setTitle(const QString& title) {
  title_ = title;
  updateGeometry();
  update();
}

void PrimaryPill::setPillEnabled(bool isEnabled) {
  isEnabled_ = isEnabled;
  update();
}

QSize PrimaryPill::sizeHint() const {
  const QFontMetricsF metrics(titleFont());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(title_) + 2 * kMarginX)),
          static_cast<int>(std::ceil(metrics.height() + 2 * kMarginY))};
}

void PrimaryPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.fillPath(capsule, isEnabled_ ? LauncherStyle::accent()
                                       : LauncherStyle::secondary(dark, kDisabledFill));
  painter.setFont(titleFont());
  painter.setPen(isEnabled_ ? LauncherStyle::white() : LauncherStyle::secondary(dark));
  painter.drawText(box, Qt::AlignCenter, title_);
}

void PrimaryPill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (isEnabled_ && action_) action_();
}

}  // namespace mivora
