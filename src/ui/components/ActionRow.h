#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace mivora {

// A row that acts when clicked anywhere: the icon (in an 18-pixel column, so stacked rows'
// titles line up) and the title in `tint`, flexible space, then the optional detail in the
// secondary colour. Every click runs the action; the row has no disabled state.
class ActionRow : public QWidget {
 public:
  ActionRow(QString title, std::string symbol, QColor tint, std::optional<QString> detail,
            std::function<void()> action, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const std::optional<QString>& detail() const { return detail_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  std::string symbol_;
  QColor tint_;
  std::optional<QString> detail_;
  std::function<void()> action_;
};

}  // namespace mivora
