#include "ui/components/ActionRow.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {

namespace {
constexpr double kIconColumn = 18;
constexpr double kSpacing = 8;
constexpr double kIconPx = 14;
constexpr double kTextPx = 13;
constexpr int kRowHeight = 24;

QFont rowFont() { return LauncherStyle::font(kTextPx); }
}  // namespace

ActionRow::ActionRow(QString title, std::string symbol, QColor tint, std::optional<QString> detail,
                     std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      symbol_(std::move(symbol)),
      tint_(tint),
      detail_(std::move(detail)),
      action_(std::move(action)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title_);
}

QSize ActionRow::sizeHint() const {
  const QFontMetricsF metrics(rowFont());
  double width = kIconColumn + kSpacing + metrics.horizontalAdvance(title_);
  if (detail_) width += kSpacing + metrics.horizontalAdvance(*detail_);
  return {static_cast<int>(std::ceil(width)), kRowHeight};
}

QSize ActionRow::minimumSizeHint() const { return sizeHint(); }

void ActionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  SymbolIcons::paint(painter, QRectF(0, 0, kIconColumn, box.height()), symbol_, kIconPx, tint_);
  painter.setFont(rowFont());
  painter.setPen(tint_);
  const QRectF titleBox(kIconColumn + kSpacing, 0, box.width() - kIconColumn - kSpacing,
                        box.height());
  painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  if (detail_) {
    painter.setPen(LauncherStyle::secondary(LauncherStyle::isDark(this)));
    painter.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, *detail_);
  }
}

void ActionRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (action_) action_();
}

}  // namespace mivora
