#pragma once

#include <QTimer>
#include <QWidget>

namespace mivora {

// The search bar's activity indicator: an arc turning while it is shown, 18 by 18.
class SearchSpinner : public QWidget {
 public:
  explicit SearchSpinner(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angleDegrees_ = 0;
};

}  // namespace mivora
