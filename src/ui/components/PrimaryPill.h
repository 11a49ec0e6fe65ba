#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace mivora {

// A pill-shaped primary button: white semibold title on the accent colour while enabled,
// secondary text on a faint capsule while not. A click runs the action only while enabled;
// there is no pressed state and no keyboard equivalent.
class PrimaryPill : public QWidget {
 public:
  PrimaryPill(QString title, bool isEnabled, std::function<void()> action,
              QWidget* parent = nullptr);

  void setTitle(const QString& title);
  const QString& title() const { return title_; }
  void setPillEnabled(bool isEnabled);
  bool isPillEnabled() const { return isEnabled_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  bool isEnabled_;
  std::function<void()> action_;
};

}  // namespace mivora
