#include "ui/settings/SettingsWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/components/TagPill.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"
#include "ui/settings/SettingsPages.h"

namespace mivora {

namespace {
constexpr int kTile = 24;
constexpr double kTileRadius = 6;
constexpr double kTileIconPx = 12;
constexpr double kTitlePx = 13;
constexpr double kFooterPx = 10;
constexpr int kRowSpacing = 9;
constexpr int kRowPaddingX = 8;
constexpr int kRowPaddingY = 6;
constexpr double kRowRadius = 8;
constexpr double kSelectedOpacity = 0.09;
constexpr int kSidebarPadding = 10;

QColor colour(std::string_view hex) { return QColor(QString::fromUtf8(hex.data(), hex.size())); }

// The page's icon: the symbol in white on a rounded tile of the page's colour.
class PageTile : public QWidget {
 public:
  PageTile(SettingsPage page, QWidget* parent) : QWidget(parent), page_(page) {
    setFixedSize(kTile, kTile);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = colour(pageTileColour(page_));
    QLinearGradient gradient(0, 0, 0, kTile);
    gradient.setColorAt(0, base.lighter(115));
    gradient.setColorAt(1, base);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    painter.fillPath(tile, gradient);
    SymbolIcons::paint(painter, QRectF(rect()), pageSymbol(page_), kTileIconPx,
                       LauncherStyle::white());
  }

 private:
  SettingsPage page_;
};
}  // namespace

// One sidebar row: the tile, the title (semibold while selected) and the badge, on a rounded
// background while selected.
class SettingsSidebarRow : public QWidget {
 public:
  SettingsSidebarRow(SettingsPage page, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kRowPaddingX, kRowPaddingY, kRowPaddingX, kRowPaddingY);
    layout->setSpacing(kRowSpacing);
    layout->addWidget(new PageTile(page, this));
    title_ = new QLabel(QString::fromUtf8(pageTitle(page).data(), pageTitle(page).size()), this);
    layout->addWidget(title_, 1);
    badge_ = new TagPill({}, QColor(), this);
    layout->addWidget(badge_);
    setSelected(false);
    setBadge(std::nullopt);
  }

  void setSelected(bool selected) {
    selected_ = selected;
    title_->setFont(LauncherStyle::font(kTitlePx, selected ? QFont::DemiBold : QFont::Normal));
    update();
  }
  void setBadge(const std::optional<SettingsWindowState::Badge>& badge) {
    badge_->setVisible(badge.has_value());
    if (!badge) return;
    if (badgeText_ != badge->text) {
      delete badge_;
      badge_ = new TagPill(QString::fromStdString(badge->text), colour(badge->tint), this);
      static_cast<QHBoxLayout*>(layout())->addWidget(badge_);
      badgeText_ = badge->text;
    }
    badge_->setVisible(true);
  }
  // The row's width while selected (semibold) and carrying a badge (the count of the two
  // essential permissions has one digit).
  int widestWidth() {
    setSelected(true);
    setBadge(SettingsWindowState::Badge{"2", "#ff9500"});
    const int width = sizeHint().width();
    setSelected(false);
    return width;
  }
  QString badgeText() const {
    return badge_->isVisibleTo(this) ? QString::fromStdString(badgeText_) : QString();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    painter.fillPath(background,
                     LauncherStyle::primary(LauncherStyle::isDark(this), kSelectedOpacity));
  }

 private:
  QLabel* title_;
  TagPill* badge_;
  std::string badgeText_;
  bool selected_ = false;
};

SettingsWindow::SettingsWindow(SettingsPageContext context, SettingsRouter& router,
                               std::function<int()> missingEssentialCount, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), state_(router, std::move(missingEssentialCount)) {
  setWindowTitle("Orvanta Settings");
  setFixedSize(kWidth, kHeight);
  if (!context_.showPage) context_.showPage = [this](SettingsPage page) { state_.select(page); };

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildSidebar();
  layout->addWidget(sidebar_->parentWidget());
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet("color: palette(mid);");
  layout->addWidget(divider);
  pageArea_ = new QStackedWidget(this);
  layout->addWidget(pageArea_, 1);

  state_.setOnChange([this] { showState(); });
  connect(&badgeTimer_, &QTimer::timeout, this, [this] { state_.refreshBadge(); });
  badgeTimer_.start(SettingsWindowState::kBadgeRefreshMs);
  showState();
}

SettingsWindow::~SettingsWindow() { state_.setOnChange({}); }

void SettingsWindow::buildSidebar() {
  auto* column = new QWidget(this);
  column->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(kSidebarPadding, kSidebarPadding, kSidebarPadding, kSidebarPadding);
  layout->setSpacing(0);
  sidebar_ = new QListWidget(column);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setSpacing(1);
  sidebar_->setFocusPolicy(Qt::NoFocus);
  sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sidebar_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows draw their own selection.
  sidebar_->setStyleSheet(
      "QListWidget { background: transparent; }"
      "QListWidget::item, QListWidget::item:selected, QListWidget::item:hover "
      "{ background: transparent; border: none; }");
  for (const SettingsPage page : kSettingsPages) {
    auto* item = new QListWidgetItem(sidebar_);
    auto* row = new SettingsSidebarRow(page, sidebar_);
    item->setSizeHint(row->sizeHint());
    sidebar_->setItemWidget(item, row);
    rows_.push_back(row);
  }
  // The column is as wide as its widest row with a badge, so no title is cut off whatever the
  // font's width, and never narrower than the sidebar's width.
  int rowWidth = 0;
  for (SettingsSidebarRow* row : rows_) {
    rowWidth = std::max(rowWidth, row->widestWidth());
    row->setBadge(std::nullopt);
  }
  column->setFixedWidth(std::max(kSidebarWidth, rowWidth + 2 * kSidebarPadding + 2));
  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < static_cast<int>(kSettingsPages.size())) {
      state_.select(kSettingsPages[static_cast<std::size_t>(row)]);
    }
  });
  layout->addWidget(sidebar_, 1);
  auto* footer = new QLabel("Orvanta", column);
  footer->setFont(LauncherStyle::font(kFooterPx));
  footer->setContentsMargins(kSidebarPadding, 0, kSidebarPadding, 0);
  QPalette tertiary = footer->palette();
  tertiary.setColor(QPalette::WindowText, LauncherStyle::tertiary(LauncherStyle::isDark(this)));
  footer->setPalette(tertiary);
  layout->addWidget(footer);
}

QString SettingsWindow::badgeText(SettingsPage page) const {
  return rows_[static_cast<std::size_t>(page)]->badgeText();
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_.followRouter();
}

void SettingsWindow::showState() {
  for (const SettingsPage page : kSettingsPages) {
    auto* row = rows_[static_cast<std::size_t>(page)];
    row->setSelected(page == state_.page());
    row->setBadge(state_.badge(page));
  }
  const int selectedRow = static_cast<int>(state_.page());
  if (sidebar_->currentRow() != selectedRow) {
    const QSignalBlocker quiet(sidebar_);
    sidebar_->setCurrentRow(selectedRow);
  }
  if (pageShown_ != state_.page()) replacePage();
  if (const auto section = state_.takeSection()) showSettingsSection(page_, *section);
}

void SettingsWindow::replacePage() {
  // A page starts from its initial state each time it is selected.
  if (page_) {
    pageArea_->removeWidget(page_);
    page_->deleteLater();
  }
  page_ = makeSettingsPage(state_.page(), context_);
  pageArea_->addWidget(page_);
  pageArea_->setCurrentWidget(page_);
  pageShown_ = state_.page();
}

}  // namespace mivora
