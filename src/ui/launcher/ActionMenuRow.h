#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "core/model/ResultAction.h"

namespace mivora {

// One row of the actions menu: symbol, title and trailing hint on a highlight that follows
// `isSelected`. The whole row takes clicks; hovering changes nothing.
class ActionMenuRow : public QWidget {
 public:
  explicit ActionMenuRow(QWidget* parent = nullptr);

  void setAction(ResultAction action, bool isSelected);

  bool isSelected() const { return isSelected_; }
  // "›" for an action that opens a submenu, else the action's hint, else nothing.
  QString trailingText() const;
  // Every row of the menu is this high.
  static int idealHeight();

  // Called when the row is clicked.
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor foreground(bool dark) const;

  std::optional<ResultAction> action_;
  bool isSelected_ = false;
  bool isPressed_ = false;
};

}  // namespace mivora
