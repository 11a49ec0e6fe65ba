#pragma once

#include <QString>

#include "core/shell/presentation/PanelLayout.h"

class QPainter;
class QRectF;

namespace mivora {

// The caption above a group of results: 26 high when visible, nothing at all when not.
class SectionHeaderRow {
 public:
  static constexpr double kHeight = PanelLayout::sectionHeaderHeight;

  SectionHeaderRow(QString title, bool isVisible) : title_(std::move(title)), isVisible_(isVisible) {}

  double height() const { return isVisible_ ? kHeight : 0; }
  // Draws the caption at the bottom of `box` (the row's width, `height()` high).
  void paint(QPainter& painter, const QRectF& box, bool dark) const;

  const QString& title() const { return title_; }
  bool isVisible() const { return isVisible_; }

 private:
  QString title_;
  bool isVisible_;
};

}  // namespace mivora
