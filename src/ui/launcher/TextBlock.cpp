#include "ui/launcher/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace mivora {
namespace {

// Each retry of a cut text gives up this share of one line's width, so an ellipsis cut
// converges in a few passes even where wrapping wastes space at line ends.
constexpr double kRetryShrink = 0.08;
constexpr int kMaxFitPasses = 12;

const QString kEllipsis = QStringLiteral("…");

QList<QTextLayout::FormatRange> clipped(const QList<QTextLayout::FormatRange>& formats,
                                        int length) {
  QList<QTextLayout::FormatRange> kept;
  for (QTextLayout::FormatRange range : formats) {
    if (range.start >= length) continue;
    range.length = std::min(range.length, length - range.start);
    kept.append(range);
  }
  return kept;
}

}  // namespace

TextBlock::TextBlock(const QString& text, const QFont& font,
                     QList<QTextLayout::FormatRange> formats)
    : text_(text), font_(font), formats_(std::move(formats)) {}

int TextBlock::layoutLines(const QString& text, double width) {
  layout_.clearLayout();
  layout_.setText(text);
  layout_.setFont(font_);
  layout_.setFormats(clipped(formats_, static_cast<int>(text.size())));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_.setTextOption(option);
  layout_.beginLayout();
  double y = 0;
  while (true) {
    QTextLine line = layout_.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout_.endLayout();
  height_ = y;
  return layout_.lineCount();
}

// The text up to the last kept line, then as much of the rest as fits on that line before an
// ellipsis; formats keep their places because only the tail changes.
QString TextBlock::cutAtEnd(const QString& text, int maxLines, double width) const {
  const int lastStart = layout_.lineAt(maxLines - 1).textStart();
  const QString rest = text.mid(lastStart).replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString elided = QFontMetricsF(font_).elidedText(rest + kEllipsis, Qt::ElideRight, width);
  return text.left(lastStart) + (elided.endsWith(kEllipsis) ? elided : elided + kEllipsis);
}

double TextBlock::layout(double width, int maxLines, Qt::TextElideMode elide) {
  if (text_.isEmpty() || width <= 0) {
    layoutLines(QString(), std::max(width, 0.0));
    height_ = 0;
    return 0;
  }
  if (layoutLines(text_, width) <= maxLines || maxLines == kUnlimitedLines) return height_;

  const QFontMetricsF metrics(font_);
  double budget = width;
  for (int pass = 0; pass < kMaxFitPasses; ++pass) {
    const QString cut = elide == Qt::ElideMiddle
                            ? metrics.elidedText(text_, Qt::ElideMiddle, budget * maxLines)
                            : cutAtEnd(text_, maxLines, budget);
    if (layoutLines(cut, width) <= maxLines) return height_;
    if (elide != Qt::ElideMiddle) layoutLines(text_, width);
    budget -= width * kRetryShrink;
  }
  // Whatever still overflows is simply not drawn.
  if (layout_.lineCount() > maxLines) {
    layoutLines(layout_.text().left(layout_.lineAt(maxLines).textStart()), width);
  }
  return height_;
}

void TextBlock::draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const {
  if (height_ <= 0) return;
  painter.save();
  painter.setPen(color);
  layout_.draw(&painter, topLeft);
  painter.restore();
}

}  // namespace mivora
