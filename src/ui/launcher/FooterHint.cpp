#include "ui/launcher/FooterHint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr double kLabelFontSize = 11.5;
constexpr double kKeysFontSize = 10.5;
constexpr double kSpacing = 6;
constexpr double kCapPadding = 5;
constexpr double kCapMinSide = 18;
constexpr double kCapCornerRadius = 4;
constexpr double kCapFillOpacity = 0.08;

QFont labelFont() { return LauncherStyle::font(kLabelFontSize); }
QFont keysFont() { return LauncherStyle::font(kKeysFontSize, QFont::Medium, /*rounded=*/true); }

}  // namespace

FooterHint::FooterHint(QString keys, QString label, QWidget* parent)
    : QWidget(parent), keys_(std::move(keys)), label_(std::move(label)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FooterHint::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  updateGeometry();
  update();
}

double FooterHint::capWidth() const {
  return std::max(kCapMinSide, QFontMetricsF(keysFont()).horizontalAdvance(keys_) + 2 * kCapPadding);
}

QSize FooterHint::sizeHint() const {
  const double width = QFontMetricsF(labelFont()).horizontalAdvance(label_) + kSpacing + capWidth();
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(kCapMinSide));
}

void FooterHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  const double cap = capWidth();
  const QRectF capBox(width() - cap, (height() - kCapMinSide) / 2, cap, kCapMinSide);
  const QRectF labelBox(0, 0, capBox.left() - kSpacing, height());

  painter.setPen(LauncherStyle::secondary(dark));
  painter.setFont(labelFont());
  const QString shownLabel = QFontMetricsF(labelFont()).elidedText(label_, Qt::ElideRight,
                                                                  labelBox.width());
  painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, shownLabel);

  QPainterPath capShape;
  capShape.addRoundedRect(capBox, kCapCornerRadius, kCapCornerRadius);
  painter.fillPath(capShape, LauncherStyle::primary(dark, kCapFillOpacity));
  painter.setFont(keysFont());
  painter.drawText(capBox, Qt::AlignCenter, keys_);
}

}  // namespace mivora
