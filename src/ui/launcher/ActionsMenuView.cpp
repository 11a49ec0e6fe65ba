#include "ui/launcher/ActionsMenuView.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/launcher/ActionMenuRow.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr double kTitleFontSize = 11;
constexpr int kTitleHorizontalPadding = 12;
constexpr int kTitleTopPadding = 9;
constexpr int kTitleBottomPadding = 6;
constexpr int kDividerHeight = 1;
constexpr int kListPadding = 5;
constexpr int kRowSpacing = 1;
constexpr double kCornerRadius = 12;
constexpr double kBorderWidth = 0.5;
// Nothing blurs what lies behind a child widget, so the menu's material is the opaque window
// colour: rows showing through would read as clutter.
constexpr double kMaterialOpacity = 1.0;

QFont titleFont() { return LauncherStyle::font(kTitleFontSize, QFont::DemiBold); }

QGraphicsDropShadowEffect* makeShadow(QWidget* parent) {
  auto* shadow = new QGraphicsDropShadowEffect(parent);
  shadow->setColor(LauncherStyle::black(0.22));
  shadow->setBlurRadius(14);
  shadow->setOffset(0, 6);
  return shadow;
}

}  // namespace

ActionsMenuView::ActionsMenuView(QWidget* parent)
    : QWidget(parent),
      listViewport_(new QWidget(this)),
      scrollBar_(new QScrollBar(Qt::Vertical, this)) {
  setGraphicsEffect(makeShadow(this));
  scrollBar_->hide();
  scrollBar_->setSingleStep(ActionMenuRow::idealHeight());
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { layoutList(); });
  setFixedSize(kWidth, titleBlockHeight() + kDividerHeight + listHeight());
  layoutList();
}

void ActionsMenuView::setMenu(const QString& title, std::vector<ResultAction> items,
                              int selectedIndex) {
  const bool selectionMoved = selectedIndex != selectedIndex_;
  title_ = title;
  selectedIndex_ = selectedIndex;
  updateRows(items);
  setFixedSize(kWidth, titleBlockHeight() + kDividerHeight + listHeight());
  layoutList();
  if (selectionMoved) scrollToCentre(selectedIndex);
  update();
}

void ActionsMenuView::updateRows(const std::vector<ResultAction>& items) {
  rowCount_ = items.size();
  while (rows_.size() < items.size()) {
    auto* row = new ActionMenuRow(listViewport_);
    const int index = static_cast<int>(rows_.size());
    row->onClick = [this, index] {
      if (onSelect) onSelect(index);
    };
    rows_.push_back(row);
  }
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    // Rows beyond the items are kept hidden for the next menu: a click may be rebuilding the
    // menu from inside one of them.
    const bool used = index < items.size();
    if (used) rows_[index]->setAction(items[index], static_cast<int>(index) == selectedIndex_);
    rows_[index]->setVisible(used);
  }
}

ActionMenuRow* ActionsMenuView::row(std::size_t index) const {
  return index < rowCount_ ? rows_[index] : nullptr;
}

int ActionsMenuView::contentHeight() const {
  const int count = static_cast<int>(rowCount_);
  const int rowsHeight =
      count * ActionMenuRow::idealHeight() + std::max(0, count - 1) * kRowSpacing;
  return rowsHeight + 2 * kListPadding;
}

int ActionsMenuView::listHeight() const { return std::min(contentHeight(), kMaxListHeight); }

QRect ActionsMenuView::listGeometry() const { return listViewport_->geometry(); }

int ActionsMenuView::titleBlockHeight() const {
  const double lineHeight = QFontMetricsF(titleFont()).height();
  return static_cast<int>(std::ceil(kTitleTopPadding + lineHeight + kTitleBottomPadding));
}

void ActionsMenuView::layoutList() {
  const int top = titleBlockHeight() + kDividerHeight;
  const int height = listHeight();
  listViewport_->setGeometry(0, top, kWidth, height);

  const int overflow = contentHeight() - height;
  const bool scrolls = overflow > 0;
  const int scrollBarWidth = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  {
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setRange(0, std::max(0, overflow));
    scrollBar_->setPageStep(height);
  }
  scrollBar_->setGeometry(kWidth - scrollBarWidth, top, scrollBarWidth, height);
  scrollBar_->setVisible(scrolls);

  const int offset = scrolls ? scrollBar_->value() : 0;
  const int rowWidth = kWidth - 2 * kListPadding - scrollBarWidth;
  const int rowHeight = ActionMenuRow::idealHeight();
  for (std::size_t index = 0; index < rowCount_; ++index) {
    const int y = kListPadding + static_cast<int>(index) * (rowHeight + kRowSpacing) - offset;
    rows_[index]->setGeometry(kListPadding, y, rowWidth, rowHeight);
  }
}

void ActionsMenuView::scrollToCentre(int index) {
  if (index < 0 || index >= static_cast<int>(rowCount_)) return;
  const int rowHeight = ActionMenuRow::idealHeight();
  const int rowCentre = kListPadding + index * (rowHeight + kRowSpacing) + rowHeight / 2;
  scrollBar_->setValue(rowCentre - listHeight() / 2);  // clamped to the range by the bar
  layoutList();
}

void ActionsMenuView::wheelEvent(QWheelEvent* event) {
  if (!scrollBar_->isVisible()) return event->ignore();
  const QPoint pixels = event->pixelDelta();
  const int delta =
      pixels.isNull() ? event->angleDelta().y() * ActionMenuRow::idealHeight() / 120 : pixels.y();
  scrollBar_->setValue(scrollBar_->value() - delta);
  event->accept();
}

void ActionsMenuView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  const QRectF box = rect();

  QPainterPath shape;
  shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
  QColor material = palette().color(QPalette::Window);
  material.setAlphaF(static_cast<float>(kMaterialOpacity));
  painter.fillPath(shape, material);
  const double inset = kBorderWidth / 2;
  QPainterPath border;
  border.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset,
                        kCornerRadius - inset);
  painter.setPen(QPen(LauncherStyle::primary(dark, 0.12), kBorderWidth));
  painter.drawPath(border);

  const QFont font = titleFont();
  const QFontMetricsF metrics(font);
  const double titleWidth = kWidth - 2 * kTitleHorizontalPadding;
  painter.setFont(font);
  painter.setPen(LauncherStyle::secondary(dark));
  painter.drawText(QPointF(kTitleHorizontalPadding, kTitleTopPadding + metrics.ascent()),
                   metrics.elidedText(title_, Qt::ElideMiddle, titleWidth));

  painter.fillRect(QRectF(0, titleBlockHeight(), kWidth, kDividerHeight),
                   LauncherStyle::primary(dark, 0.08));
}

}  // namespace mivora
