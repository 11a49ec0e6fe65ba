#pragma once

#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"
#include "core/shell/presentation/PanelLayout.h"
#include "ui/launcher/ResultRow.h"
#include "ui/launcher/SectionHeaderRow.h"

class QPropertyAnimation;

namespace mivora {

// The scrolling list of results: the first 30 candidates, each under its section header when
// the header shows. Entries are identified by their position; a click on a row reports its
// position, hovering only lights the row up.
class ResultsList : public QScrollArea {
 public:
  static constexpr std::size_t kRowLimit = PanelLayout::kVisibleRowLimit;
  static constexpr double kHorizontalPadding = 10;
  static constexpr double kVerticalPadding = PanelLayout::listPadding;

  // One drawn entry: its header (0 high when hidden) and its row, `top` from the list's top.
  struct Entry {
    int offset;
    SectionHeaderRow header;
    ResultRow row;
    double top;
    double height() const { return header.height() + row.height(); }
  };

  explicit ResultsList(QWidget* parent = nullptr);
  ~ResultsList() override;

  // Rebuilds the entries; the hover stays with its position.
  void setCandidates(const std::vector<SearchCandidate>& candidates, int selectedIndex, Date now,
                     std::string_view home);
  // Moves the highlight and scrolls the entry to the vertical centre; an index without an
  // entry highlights nothing and does not scroll.
  void setSelectedIndex(int selectedIndex);

  // Called with a row's position when the row is clicked.
  std::function<void(int offset)> onClick;

  const std::vector<Entry>& entries() const { return entries_; }
  int selectedIndex() const { return selectedIndex_; }
  double contentHeight() const;
  // The row's rectangle in the list's content, without its header; empty for no such row.
  QRectF rowRect(int offset) const;

  // Whether the entry at `offset` shows its section header: it has a section, and it is the
  // first entry, or the one before it has none or another one.
  static bool showsHeader(const std::vector<SearchCandidate>& candidates, std::size_t offset);
  static std::optional<std::string> sectionOf(const SearchCandidate& candidate);

 private:
  class Canvas;
  friend class Canvas;

  int offsetAt(const QPointF& point) const;
  void scrollToCentre(int offset);

  Canvas* canvas_;
  QPropertyAnimation* scrollAnimation_;
  std::vector<Entry> entries_;
  int selectedIndex_ = -1;
  int hoveredOffset_ = -1;
};

}  // namespace mivora
