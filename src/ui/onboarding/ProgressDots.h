#pragma once

#include <QWidget>

namespace mivora {

// One capsule per first-run step, 8 pixels high: the current step's 22 wide, the others 8;
// the current and earlier ones in the accent colour, later ones faint.
class ProgressDots : public QWidget {
 public:
  ProgressDots(int count, int current, QWidget* parent = nullptr);

  int current() const { return current_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  int current_;
};

}  // namespace mivora
