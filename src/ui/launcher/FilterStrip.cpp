#include "ui/launcher/FilterStrip.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "ui/launcher/AtFilterChip.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr int kEdgeSide = 24;
constexpr int kEdgeInset = 6;
constexpr double kEdgeFontSize = 15;
constexpr double kEdgeFillOpacity = 0.10;
constexpr double kEdgeOutlineOpacity = 0.16;
constexpr double kEdgeOutlineWidth = 0.5;
constexpr double kEdgeContentOpacity = 0.9;
// One notch of a mouse wheel (120 in Qt's eighths of a degree) scrolls this many pixels.
constexpr int kPixelsPerNotch = 60;
constexpr int kAngleUnitsPerNotch = 120;

}  // namespace

// A round button over one edge of the strip that says more chips lie beyond it and scrolls
// them in when clicked. It is painted over a disc of the window colour, so the chip beneath
// does not show through it.
class FilterStripEdge : public QWidget {
 public:
  FilterStripEdge(QString arrow, std::function<void()> action, QWidget* parent)
      : QWidget(parent), arrow_(std::move(arrow)), action_(std::move(action)) {
    setFixedSize(kEdgeSide, kEdgeSide);
    setCursor(Qt::PointingHandCursor);
  }

  const QString& arrow() const { return arrow_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = LauncherStyle::isDark(this);
    const QRectF disc = QRectF(rect()).adjusted(kEdgeOutlineWidth, kEdgeOutlineWidth,
                                                -kEdgeOutlineWidth, -kEdgeOutlineWidth);
    QPainterPath shape;
    shape.addEllipse(disc);
    painter.fillPath(shape, palette().window());
    painter.fillPath(shape, LauncherStyle::primary(dark, kEdgeFillOpacity));
    painter.setPen(QPen(LauncherStyle::primary(dark, kEdgeOutlineOpacity), kEdgeOutlineWidth));
    painter.drawPath(shape);
    painter.setPen(LauncherStyle::primary(dark, kEdgeContentOpacity));
    painter.setFont(LauncherStyle::font(kEdgeFontSize, QFont::Medium));
    painter.drawText(rect(), Qt::AlignCenter, arrow_);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      action_();
    }
  }

 private:
  QString arrow_;
  std::function<void()> action_;
};

FilterStrip::FilterStrip(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);  // clicks on chips leave the keys with the field
  viewport()->setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  row_ = new QWidget;
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
  layout->setSpacing(kChipSpacing);
  layout->addStretch();
  setWidget(row_);  // sized by `fitRow`, so the scroll range follows at once
  row_->setAutoFillBackground(false);

  before_ = new FilterStripEdge(QStringLiteral("‹"), [this] { scrollByPage(-1); }, this);
  after_ = new FilterStripEdge(QStringLiteral("›"), [this] { scrollByPage(+1); }, this);
  before_->setObjectName(QStringLiteral("moreBefore"));
  after_->setObjectName(QStringLiteral("moreAfter"));
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateEdges(); });
  connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateEdges(); });
  updateEdges();
}

void FilterStrip::setOptions(const std::vector<AtFilterOption>& options,
                             const std::function<void(const AtFilterOption&)>& choose) {
  // A chip may be the one whose click led here, so the old chips go once their events are over.
  for (AtFilterChip* chip : chips_) {
    chip->hide();
    chip->deleteLater();
  }
  chips_.clear();
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  int position = 0;
  for (const AtFilterOption& option : options) {
    auto* chip = new AtFilterChip(option, [choose, option] { choose(option); });
    layout->insertWidget(position++, chip, 0, Qt::AlignVCenter);
    chip->show();  // now, so the row's width below counts it
    chips_.push_back(chip);
  }
  fitRow();
  horizontalScrollBar()->setValue(0);
  updateEdges();
}

void FilterStrip::fitRow() {
  row_->layout()->activate();
  const QSize room = viewport()->size();
  row_->resize(std::max(room.width(), row_->layout()->minimumSize().width()), room.height());
}

bool FilterStrip::hasMoreBefore() const { return horizontalScrollBar()->value() > 0; }

bool FilterStrip::hasMoreAfter() const {
  return horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
}

void FilterStrip::scrollByPage(int direction) {
  QScrollBar* bar = horizontalScrollBar();
  const int page = std::max(kEdgeSide, viewport()->width() - 2 * (kEdgeSide + kEdgeInset));
  bar->setValue(bar->value() + direction * page);
}

void FilterStrip::wheelEvent(QWheelEvent* event) {
  // A plain wheel turns vertically; the row only moves sideways, so either direction moves it.
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  int step = 0;
  if (!pixels.isNull()) {
    step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
  } else {
    const int units = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    step = units * kPixelsPerNotch / kAngleUnitsPerNotch;
  }
  QScrollBar* bar = horizontalScrollBar();
  bar->setValue(bar->value() - step);
  event->accept();
}

void FilterStrip::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fitRow();
  updateEdges();
}

void FilterStrip::updateEdges() {
  const int top = (height() - kEdgeSide) / 2;
  before_->move(kEdgeInset, top);
  after_->move(width() - kEdgeInset - kEdgeSide, top);
  before_->setVisible(hasMoreBefore());
  after_->setVisible(hasMoreAfter());
  before_->raise();
  after_->raise();
}

}  // namespace mivora
