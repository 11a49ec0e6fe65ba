#pragma once

#include <QString>
#include <QWidget>

namespace mivora {

// A footer hint: its label, then its key cap ("Open Enter"). Both texts are shown verbatim.
class FooterHint : public QWidget {
 public:
  FooterHint(QString keys, QString label, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  const QString& label() const { return label_; }
  const QString& keys() const { return keys_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double capWidth() const;

  QString keys_;
  QString label_;
};

}  // namespace mivora
