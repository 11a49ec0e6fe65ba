#include "ui/onboarding/ProgressDots.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr int kHeight = 8;
constexpr int kDot = 8;
constexpr int kCurrentDot = 22;
constexpr int kGap = 6;

}  // namespace

ProgressDots::ProgressDots(int count, int current, QWidget* parent)
    : QWidget(parent), count_(count), current_(current) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProgressDots::sizeHint() const {
  const int width = count_ > 0 ? (count_ - 1) * (kDot + kGap) + kCurrentDot : 0;
  return {width, kHeight};
}

void ProgressDots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  double x = 0;
  for (int index = 0; index < count_; ++index) {
    const double width = index == current_ ? kCurrentDot : kDot;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(x, 0, width, kHeight), kHeight / 2.0, kHeight / 2.0);
    painter.fillPath(capsule, index <= current_ ? LauncherStyle::accent()
                                                : LauncherStyle::secondary(dark, 0.25));
    x += width + kGap;
  }
}

}  // namespace mivora
