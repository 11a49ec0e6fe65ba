#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace mivora {

// A small coloured tag: the text on one line at its ideal size (never cut or wrapped), in
// `tint` on a capsule of `tint` at 14 % opacity. It ignores clicks.
class TagPill : public QWidget {
 public:
  TagPill(QString text, QColor tint, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor tint_;
};

}  // namespace mivora
