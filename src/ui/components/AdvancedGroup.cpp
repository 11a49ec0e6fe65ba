#include "ui/components/AdvancedGroup.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {

namespace {
constexpr double kChevronPx = 10;
constexpr double kChevronColumn = 12;
constexpr double kSpacing = 6;
constexpr double kTitlePx = 13;
constexpr int kGroupSpacing = 10;
constexpr int kHeaderHeight = 22;
}  // namespace

// The header: the chevron (pointing down while open) and the title; a click flips the group.
class AdvancedGroupHeader : public QWidget {
 public:
  AdvancedGroupHeader(QString title, AdvancedGroup& group)
      : QWidget(&group), title_(std::move(title)), group_(group) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title_);
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(LauncherStyle::font(kTitlePx));
    return {static_cast<int>(std::ceil(kChevronColumn + kSpacing + metrics.horizontalAdvance(title_))),
            kHeaderHeight};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = LauncherStyle::secondary(LauncherStyle::isDark(this));
    const QRectF chevron(0, 0, kChevronColumn, height());
    painter.save();
    painter.translate(chevron.center());
    if (group_.isOpen()) painter.rotate(90);
    painter.translate(-chevron.center());
    SymbolIcons::paint(painter, chevron, "chevron.right", kChevronPx, colour);
    painter.restore();
    painter.setFont(LauncherStyle::font(kTitlePx));
    painter.setPen(colour);
    painter.drawText(QRectF(kChevronColumn + kSpacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      group_.toggle();
    }
  }

 private:
  QString title_;
  AdvancedGroup& group_;
};

AdvancedGroup::AdvancedGroup(QString title, std::function<QWidget*()> makeContent, QWidget* parent)
    : QWidget(parent), makeContent_(std::move(makeContent)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(kGroupSpacing);
  header_ = new AdvancedGroupHeader(std::move(title), *this);
  layout_->addWidget(header_);
}

void AdvancedGroup::setOpen(bool open) {
  if (open == isOpen()) return;
  if (open) {
    content_ = makeContent_ ? makeContent_() : new QWidget;
    layout_->addWidget(content_);
  } else {
    layout_->removeWidget(content_);
    delete content_;
    content_ = nullptr;
  }
  header_->update();
}

}  // namespace mivora
