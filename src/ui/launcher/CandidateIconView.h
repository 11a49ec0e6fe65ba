#pragma once

#include <QWidget>
#include <optional>

#include "core/model/SearchCandidate.h"

class QPainter;
class QRectF;

namespace mivora {

// The icon of one result: the file's or application's own icon when there is one, else a
// small rounded tile in the type's colours holding its symbol. 30 by 30.
class CandidateIconView : public QWidget {
 public:
  explicit CandidateIconView(QWidget* parent = nullptr);

  void setCandidate(std::optional<SearchCandidate> candidate, bool isSelected);
  // Scales the drawing about the centre (the preview pane shows it enlarged 2.4 times).
  void setScale(double scale);

  // Draws the icon of `candidate` centred in `box` (30 by 30 at scale 1), as the view does.
  static void paint(QPainter& painter, const QRectF& box, const SearchCandidate& candidate);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<SearchCandidate> candidate_;
  double scale_ = 1;
};

}  // namespace mivora
