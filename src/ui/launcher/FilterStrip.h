#pragma once

#include <QScrollArea>

#include <functional>
#include <vector>

#include "core/understanding/analysis/AtFilterOption.h"

namespace mivora {

class AtFilterChip;
class FilterStripEdge;

// The "@" filter strip: one chip per suggestion in a row that scrolls sideways. The row is
// usually wider than the panel, so a chip never just ends cut at the edge: while more chips lie
// beyond an edge, a round "‹" or "›" sits over that edge and a click on it scrolls the next
// chips in; the wheel scrolls the row too. The keys stay with the search field.
class FilterStrip : public QScrollArea {
 public:
  static constexpr int kChipSpacing = 8;
  static constexpr int kSidePadding = 20;

  explicit FilterStrip(QWidget* parent = nullptr);

  // Replaces the chips; a click on one calls `choose` with its option.
  void setOptions(const std::vector<AtFilterOption>& options,
                  const std::function<void(const AtFilterOption&)>& choose);
  const std::vector<AtFilterChip*>& chips() const { return chips_; }

  // Chips lie beyond the leading or the trailing edge.
  bool hasMoreBefore() const;
  bool hasMoreAfter() const;
  // Scrolls one view's width less an edge, forwards (+1) or backwards (-1).
  void scrollByPage(int direction);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The row as wide as its chips need, at least as wide as the view.
  void fitRow();
  void updateEdges();

  QWidget* row_;
  std::vector<AtFilterChip*> chips_;
  FilterStripEdge* before_;
  FilterStripEdge* after_;
};

}  // namespace mivora
