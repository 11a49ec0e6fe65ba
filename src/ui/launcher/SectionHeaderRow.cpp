#include "ui/launcher/SectionHeaderRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr double kFontSize = 12;
constexpr double kHorizontalPadding = 12;

}  // namespace

void SectionHeaderRow::paint(QPainter& painter, const QRectF& box, bool dark) const {
  if (!isVisible_ || box.isEmpty()) return;
  const QFont font = LauncherStyle::font(kFontSize, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const QRectF textBox = box.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
  const QString caption = metrics.elidedText(title_, Qt::ElideRight, textBox.width());

  painter.save();
  painter.setClipRect(box);
  painter.setFont(font);
  painter.setPen(LauncherStyle::secondary(dark));
  // The caption's line sits on the box's bottom edge.
  const double baseline = box.bottom() - metrics.descent();
  painter.drawText(QPointF(textBox.left(), baseline), caption);
  painter.restore();
}

}  // namespace mivora
