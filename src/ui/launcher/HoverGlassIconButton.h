#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace mivora {

// A round icon button that lights up under the pointer: the symbol with 6 of padding on
// every side. At opacity 0 it is invisible; while disabled it neither lights up nor takes
// clicks.
class HoverGlassIconButton : public QWidget {
 public:
  static constexpr double kPadding = 6;

  HoverGlassIconButton(std::string systemName, double size, double opacity, bool isEnabled,
                       const QString& tooltip, std::function<void()> action,
                       QWidget* parent = nullptr);

  // The resting opacity of the icon colour; 0 hides the button.
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  void setButtonEnabled(bool isEnabled);
  bool isHovered() const { return isHovered_; }
  const QString& tooltip() const { return tooltip_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool isInCircle(const QPointF& point) const;

  std::string systemName_;
  double size_;
  double opacity_;
  std::function<void()> action_;
  QString tooltip_;
  bool isHovered_ = false;
  bool isPressed_ = false;
};

}  // namespace mivora
