#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;
class QPointF;

namespace mivora {

// A paragraph laid out for painting: wrapped to a width, cut to at most `maxLines` lines with
// an ellipsis where text was left out (at the end, or in the middle for paths), and drawn
// with its format ranges.
class TextBlock {
 public:
  static constexpr int kUnlimitedLines = 0;

  TextBlock(const QString& text, const QFont& font, QList<QTextLayout::FormatRange> formats = {});
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  // Lays the text out `width` wide and returns the height it takes; 0 for an empty text.
  double layout(double width, int maxLines, Qt::TextElideMode elide = Qt::ElideRight);
  double height() const { return height_; }
  int lineCount() const { return layout_.lineCount(); }
  // The text as laid out, ellipsis included.
  QString shownText() const { return layout_.text(); }

  // Draws the block with its top left at `topLeft`; `color` is the colour of unformatted text.
  void draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const;

 private:
  int layoutLines(const QString& text, double width);
  QString cutAtEnd(const QString& text, int maxLines, double width) const;

  QString text_;
  QFont font_;
  QList<QTextLayout::FormatRange> formats_;
  QTextLayout layout_;
  double height_ = 0;
};

}  // namespace mivora
