#include "ui/settings/SettingsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/components/ActionRow.h"
#include "ui/components/FootnoteText.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

constexpr int kPageMargin = 20;
constexpr int kSectionSpacing = 6;
constexpr int kRowHeight = 28;
constexpr int kIconSize = 16;

QFont captionFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setPointSizeF(font.pointSizeF() * 0.88);
  return font;
}

QLabel* label(const QString& text, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setTextFormat(Qt::PlainText);
  return shown;
}

QHBoxLayout* rowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 4, 12, 4);
  layout->setSpacing(8);
  row->setMinimumHeight(kRowHeight);
  return layout;
}

// A path too long for its row loses its middle, never its ends.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setToolTip(full_);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
  }

 private:
  QString full_;
};

QToolButton* symbolButton(std::string_view symbol, const QColor& color, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(QIcon(SymbolIcons::pixmap(symbol, kIconSize, color, parent->devicePixelRatioF())));
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

SettingsForm::SettingsForm(QWidget* page) : page_(page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(page);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);
  rangeWatch_ = QObject::connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, scroll_,
                                 [this] { applyPendingScroll(); });
  clear();
}

SettingsForm::~SettingsForm() { QObject::disconnect(rangeWatch_); }

void SettingsForm::clear() {
  content_ = new QWidget;
  sections_ = new QVBoxLayout(content_);
  sections_->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  sections_->setSpacing(kSectionSpacing);
  sections_->addStretch(1);
  card_ = nullptr;
  cardRows_ = nullptr;
  // The old rows may be running the click that asked for this drawing: they go afterwards.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(content_);
}

void SettingsForm::section(const QString& header) {
  auto* title = label(header, content_);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  if (sections_->count() > 1) sections_->insertSpacing(sections_->count() - 1, 12);
  sections_->insertWidget(sections_->count() - 1, title);
  title->setObjectName(QStringLiteral("sectionHeader"));
  card_ = nullptr;
  cardRows_ = nullptr;
}

QWidget* SettingsForm::card() {
  if (card_) return card_;
  card_ = new QFrame(content_);
  card_->setObjectName("settingsCard");
  card_->setAutoFillBackground(true);
  card_->setBackgroundRole(QPalette::Base);
  static_cast<QFrame*>(card_)->setFrameShape(QFrame::StyledPanel);
  cardRows_ = new QVBoxLayout(card_);
  cardRows_->setContentsMargins(0, 4, 0, 4);
  cardRows_->setSpacing(0);
  sections_->insertWidget(sections_->count() - 1, card_);
  return card_;
}

QLabel* SettingsForm::footnote(const QString& text) {
  auto* note = new FootnoteText(text, content_);
  note->setContentsMargins(4, 0, 4, 0);
  sections_->insertWidget(sections_->count() - 1, note);
  return note;
}

void SettingsForm::add(QWidget* row) {
  QWidget* into = card();
  row->setParent(into);
  cardRows_->addWidget(row);
}

QWidget* SettingsForm::switchRow(const QString& title, bool on, bool enabled,
                                 std::function<void(bool)> changed) {
  auto* row = new QWidget;
  auto* layout = rowLayout(row);
  auto* name = label(title, row);
  name->setEnabled(enabled);
  layout->addWidget(name, 1);
  auto* toggle = new QCheckBox(row);
  toggle->setChecked(on);
  toggle->setEnabled(enabled);
  toggle->setAccessibleName(title);
  layout->addWidget(toggle);
  QObject::connect(toggle, &QCheckBox::toggled, row,
                   [changed = std::move(changed)](bool value) { changed(value); });
  add(row);
  return row;
}

QWidget* SettingsForm::valueRow(const QString& title, const QString& value) {
  auto* row = new QWidget;
  auto* layout = rowLayout(row);
  layout->addWidget(label(title, row), 1);
  auto* shown = label(value, row);
  QPalette palette = shown->palette();
  palette.setColor(QPalette::WindowText, secondaryColor(page_));
  shown->setPalette(palette);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(shown);
  add(row);
  return row;
}

QWidget* SettingsForm::actionRow(const QString& title, std::string_view icon, const QColor& tint,
                                 std::function<void()> action) {
  // Inset as the other rows are, so the icons and titles line up with their labels.
  auto* inset = new QWidget;
  auto* layout = new QHBoxLayout(inset);
  layout->setContentsMargins(8, 0, 12, 0);
  auto* row = new ActionRow(title, std::string(icon), tint, std::nullopt, std::move(action), inset);
  row->setMinimumHeight(kRowHeight);
  layout->addWidget(row);
  add(inset);
  return row;
}

QLabel* SettingsForm::note(const QString& text, std::optional<QColor> color) {
  auto* shown = label(text, nullptr);
  shown->setWordWrap(true);
  shown->setFont(captionFont(content_));
  shown->setContentsMargins(12, 2, 12, 4);
  // A style sheet colour survives the move into the card, which a palette role does not.
  shown->setStyleSheet(
      QStringLiteral("color: %1;").arg(color.value_or(secondaryColor(page_)).name(QColor::HexArgb)));
  add(shown);
  return shown;
}

QWidget* SettingsForm::folderRow(const QString& path, std::function<void()> remove) {
  auto* row = new QWidget;
  auto* layout = rowLayout(row);
  auto* icon = new QLabel(row);
  icon->setPixmap(SymbolIcons::pixmap("folder", kIconSize, secondaryColor(page_),
                                      page_->devicePixelRatioF()));
  layout->addWidget(icon);
  layout->addWidget(new ElidedLabel(path, row), 1);
  auto* button = symbolButton("xmark.circle.fill", secondaryColor(page_), row);
  button->setToolTip(QStringLiteral("Remove"));
  button->setAccessibleName(QStringLiteral("Remove ") + path);
  QObject::connect(button, &QToolButton::clicked, row, [remove = std::move(remove)] { remove(); });
  layout->addWidget(button);
  add(row);
  return row;
}

QWidget* SettingsForm::removableRow(const QString& text, bool monospaced,
                                    std::function<void()> remove) {
  auto* row = new QWidget;
  auto* layout = rowLayout(row);
  auto* shown = label(text, row);
  if (monospaced) shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(shown, 1);
  auto* button = symbolButton("xmark.circle.fill", secondaryColor(page_), row);
  button->setAccessibleName(QStringLiteral("Remove ") + text);
  QObject::connect(button, &QToolButton::clicked, row, [remove = std::move(remove)] { remove(); });
  layout->addWidget(button);
  add(row);
  return row;
}

int SettingsForm::scrollPosition() const {
  return wantedPosition_ >= 0 ? wantedPosition_ : scroll_->verticalScrollBar()->value();
}

void SettingsForm::setScrollPosition(int position) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  bar->setValue(position);
  wantedPosition_ = bar->maximum() >= position ? -1 : position;
}

void SettingsForm::scrollTo(const QString& header) {
  pendingHeader_ = header;
  QPointer<QScrollArea> scroll(scroll_);
  QMetaObject::invokeMethod(
      scroll_, [this, scroll] { if (scroll) applyPendingScroll(); }, Qt::QueuedConnection);
}

void SettingsForm::applyPendingScroll() {
  if (pendingHeader_.isEmpty()) {
    if (wantedPosition_ >= 0) setScrollPosition(wantedPosition_);
    return;
  }
  if (!scroll_->widget()) return;
  QWidget* content = scroll_->widget();
  content->layout()->activate();
  for (const QLabel* title : content->findChildren<QLabel*>(QStringLiteral("sectionHeader"))) {
    if (title->text() != pendingHeader_) continue;
    // Not laid out yet (a window coming on screen collapses the range for a moment): the next
    // range change tries again.
    if (title->height() == 0 || scroll_->verticalScrollBar()->maximum() == 0) return;
    const int top = std::max(0, title->mapTo(content, QPoint(0, 0)).y() - kSectionSpacing);
    setScrollPosition(top);
    pendingHeader_.clear();  // a position not reached yet is kept as the wanted one
    return;
  }
}

QColor SettingsForm::secondaryColor(const QWidget* widget) {
  return LauncherStyle::secondary(LauncherStyle::isDark(widget));
}

QColor SettingsForm::accentColor(const QWidget* /*widget*/) { return LauncherStyle::accent(); }

}  // namespace mivora
