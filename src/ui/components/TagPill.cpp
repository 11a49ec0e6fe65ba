#include "ui/components/TagPill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {

namespace {
constexpr double kTextPx = 10.5;
constexpr double kMarginX = 7;
constexpr double kMarginY = 2;
constexpr double kFillOpacity = 0.14;

QFont tagFont() { return LauncherStyle::font(kTextPx, QFont::DemiBold); }
}  // namespace

TagPill::TagPill(QString text, QColor tint, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(tint) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TagPill::setText(const QString& text) {
  text_ = text;
  updateGeometry();
  update();
}

QSize TagPill::sizeHint() const {
  const QFontMetricsF metrics(tagFont());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * kMarginX)),
          static_cast<int>(std::ceil(metrics.height() + 2 * kMarginY))};
}

void TagPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  QColor fill = tint_;
  fill.setAlphaF(static_cast<float>(kFillOpacity));
  painter.fillPath(capsule, fill);
  painter.setFont(tagFont());
  painter.setPen(tint_);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace mivora
