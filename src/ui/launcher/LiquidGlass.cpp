#include "ui/launcher/LiquidGlass.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr double kInnerBorderWidth = 1;
constexpr double kOuterBorderWidth = 0.5;

QColor grey(double whiteLevel, double opacity) {
  QColor color = QColor::fromRgbF(static_cast<float>(whiteLevel), static_cast<float>(whiteLevel),
                                  static_cast<float>(whiteLevel));
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

QPainterPath outline(const QRectF& box, double cornerRadius) {
  QPainterPath path;
  if (cornerRadius <= 0) {
    path.addRect(box);
  } else {
    path.addRoundedRect(box, cornerRadius, cornerRadius);
  }
  return path;
}

// A stroke of `width` lying wholly inside the outline of `box`: the outline inset by half the
// width, with the radius shrunk to match, so the border never widens the view.
void strokeInside(QPainter& painter, const QRectF& box, double cornerRadius, double width,
                  const QBrush& brush) {
  const double inset = width / 2;
  const double radius = cornerRadius > 0 ? std::max(cornerRadius - inset, 0.0) : 0;
  painter.setPen(QPen(brush, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline(box.adjusted(inset, inset, -inset, -inset), radius));
}

QLinearGradient tint(const QRectF& box, bool dark, bool opaque) {
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  const auto opacity = [opaque](double value) { return opaque ? 1.0 : value; };
  if (dark) {
    gradient.setColorAt(0, grey(0.14, opacity(0.72)));
    gradient.setColorAt(1, grey(0.08, opacity(0.82)));
  } else {
    gradient.setColorAt(0, LauncherStyle::white(opacity(0.78)));
    gradient.setColorAt(1, grey(0.94, opacity(0.85)));
  }
  return gradient;
}

QLinearGradient innerBorder(const QRectF& box, bool dark) {
  QLinearGradient gradient(box.topLeft(), box.bottomLeft());
  if (dark) {
    gradient.setColorAt(0, LauncherStyle::white(0.35));
    gradient.setColorAt(0.5, LauncherStyle::white(0.08));
    gradient.setColorAt(1, LauncherStyle::white(0));
  } else {
    gradient.setColorAt(0, LauncherStyle::white(0.95));
    gradient.setColorAt(0.5, LauncherStyle::white(0.30));
    gradient.setColorAt(1, LauncherStyle::white(0.05));
  }
  return gradient;
}

}  // namespace

void LiquidGlass::paintBackground(QPainter& painter, const QRectF& box, double cornerRadius,
                                  bool dark, bool opaque) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = outline(box, cornerRadius);
  painter.setClipPath(shape, Qt::IntersectClip);
  painter.fillPath(shape, tint(box, dark, opaque));
  strokeInside(painter, box, cornerRadius, kInnerBorderWidth, innerBorder(box, dark));
  painter.restore();
}

void LiquidGlass::paintBorder(QPainter& painter, const QRectF& box, double cornerRadius,
                              bool dark) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(outline(box, cornerRadius), Qt::IntersectClip);
  strokeInside(painter, box, cornerRadius, kOuterBorderWidth,
               dark ? LauncherStyle::white(0.12) : LauncherStyle::black(0.10));
  painter.restore();
}

}  // namespace mivora
