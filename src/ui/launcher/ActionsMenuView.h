#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "core/model/ResultAction.h"

class QScrollBar;

namespace mivora {

class ActionMenuRow;

// The floating menu of actions for the selected result: caption, divider, and a list of rows
// (at most 268 high, then it scrolls) whose highlight follows `selectedIndex` only. 290 wide;
// its height follows its rows.
class ActionsMenuView : public QWidget {
 public:
  static constexpr int kWidth = 290;
  static constexpr int kMaxListHeight = 268;

  explicit ActionsMenuView(QWidget* parent = nullptr);

  // Shows the menu's rows. A `selectedIndex` that differs from the previous one scrolls its row
  // to the middle of the list; an index without a row highlights nothing and scrolls nowhere.
  void setMenu(const QString& title, std::vector<ResultAction> items, int selectedIndex);
  // Called with a row's index when the row is clicked.
  std::function<void(int index)> onSelect;

  const QString& title() const { return title_; }
  int selectedIndex() const { return selectedIndex_; }
  std::size_t rowCount() const { return rowCount_; }
  // The row widget showing item `index`; null past the end.
  ActionMenuRow* row(std::size_t index) const;
  // The visible height of the list: its rows and padding, at most `kMaxListHeight`.
  int listHeight() const;
  // The list's own coordinates: where its rows start and how far it is scrolled.
  QRect listGeometry() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void updateRows(const std::vector<ResultAction>& items);
  int contentHeight() const;
  int titleBlockHeight() const;
  void layoutList();
  void scrollToCentre(int index);

  QString title_;
  int selectedIndex_ = -1;
  std::size_t rowCount_ = 0;
  std::vector<ActionMenuRow*> rows_;
  QWidget* listViewport_;
  QScrollBar* scrollBar_;
};

}  // namespace mivora
