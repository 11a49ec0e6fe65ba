#include "ui/components/FormSection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/components/FootnoteText.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {

namespace {
constexpr double kHeadingPx = 13;
constexpr double kRowPx = 13;
constexpr int kBoxPaddingX = 12;
constexpr int kBoxPaddingY = 8;
constexpr int kRowSpacing = 8;
constexpr int kColumnSpacing = 16;
constexpr double kBoxRadius = 8;
constexpr int kSectionSpacing = 20;
constexpr int kPageMargin = 20;

// The rounded box behind a section's rows, a shade off the window's colour.
class SectionBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = LauncherStyle::isDark(this);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
    painter.fillPath(box, LauncherStyle::primary(dark, dark ? 0.06 : 0.035));
    painter.setPen(QPen(LauncherStyle::primary(dark, 0.08), 1));
    painter.drawPath(box);
  }
};
}  // namespace

FormSection::FormSection(const QString& heading, QWidget* parent)
    : QWidget(parent), box_(new SectionBox(this)), rows_(new QGridLayout(box_)),
      outer_(new QVBoxLayout(this)) {
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(6);
  auto* title = new QLabel(heading, this);
  title->setFont(LauncherStyle::font(kHeadingPx, QFont::DemiBold));
  outer_->addWidget(title);
  outer_->addWidget(box_);
  rows_->setContentsMargins(kBoxPaddingX, kBoxPaddingY, kBoxPaddingX, kBoxPaddingY);
  rows_->setHorizontalSpacing(kColumnSpacing);
  rows_->setVerticalSpacing(kRowSpacing);
  rows_->setColumnStretch(0, 1);
}

void FormSection::addRow(const QString& label, QWidget* control) {
  auto* text = new QLabel(label, box_);
  text->setFont(LauncherStyle::font(kRowPx));
  text->setWordWrap(true);
  rows_->addWidget(text, rowCount_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  rows_->addWidget(control, rowCount_, 1, Qt::AlignRight | Qt::AlignVCenter);
  ++rowCount_;
}

void FormSection::addWidget(QWidget* widget) {
  widget->setParent(box_);
  rows_->addWidget(widget, rowCount_, 0, 1, 2);
  ++rowCount_;
}

void FormSection::setFootnote(const QString& text) {
  if (text.isEmpty()) {
    delete footnote_;
    footnote_ = nullptr;
    return;
  }
  if (!footnote_) {
    footnote_ = new FootnoteText(text, this);
    footnote_->setContentsMargins(kBoxPaddingX, 0, kBoxPaddingX, 0);
    outer_->addWidget(footnote_);
  } else {
    footnote_->setText(text);
  }
}

QCheckBox* makeSettingSwitch(bool checked, QWidget* parent) {
  auto* box = new QCheckBox(parent);
  box->setChecked(checked);
  return box;
}

FormPage::FormPage(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  content_->setSpacing(kSectionSpacing);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
}

void FormPage::addSection(QWidget* section) { content_->addWidget(section); }

void FormPage::finish() { content_->addStretch(1); }

}  // namespace mivora
