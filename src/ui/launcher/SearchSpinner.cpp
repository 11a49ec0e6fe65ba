#include "ui/launcher/SearchSpinner.h"

#include <QPainter>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr int kSide = 18;
constexpr int kFrameMs = 16;
constexpr int kStepDegrees = 8;
constexpr double kLineWidth = 2;
constexpr int kArcSpanDegrees = 270;

}  // namespace

SearchSpinner::SearchSpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSide, kSide);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(kFrameMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angleDegrees_ = (angleDegrees_ + kStepDegrees) % 360;
    update();
  });
}

void SearchSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(LauncherStyle::secondary(LauncherStyle::isDark(this)), kLineWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const double inset = kLineWidth / 2 + 2;
  // QPainter measures arcs in sixteenths of a degree, counter-clockwise.
  painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angleDegrees_ * 16,
                  kArcSpanDegrees * 16);
}

void SearchSpinner::showEvent(QShowEvent*) { timer_.start(); }

void SearchSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace mivora
