#pragma once

#include <QWidget>

#include <functional>

#include "core/understanding/analysis/AtFilterOption.h"

namespace mivora {

// One "@" filter suggestion: the option's symbol and label on a capsule; a click calls `action`.
class AtFilterChip : public QWidget {
 public:
  AtFilterChip(AtFilterOption option, std::function<void()> action, QWidget* parent = nullptr);

  const AtFilterOption& option() const { return option_; }
  bool isHovered() const { return isHovered_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AtFilterOption option_;
  std::function<void()> action_;
  bool isHovered_ = false;
};

}  // namespace mivora
