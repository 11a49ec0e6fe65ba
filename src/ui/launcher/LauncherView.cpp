#include "ui/launcher/LauncherView.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/model/KeyHint.h"
#include "core/runtime/Clock.h"
#include "core/runtime/VisibleControls.h"
#include "core/shell/presentation/PanelLayout.h"
#include "ui/launcher/ActionsMenuView.h"
#include "ui/launcher/CustomSearchField.h"
#include "ui/launcher/FilterStrip.h"
#include "ui/launcher/FooterHint.h"
#include "ui/launcher/HoverGlassIconButton.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/LiquidGlass.h"
#include "ui/launcher/PreviewPaneView.h"
#include "ui/launcher/ResultsList.h"
#include "ui/launcher/SearchSpinner.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

using Field = LauncherViewModel::Field;

// Search bar.
constexpr double kBarPadding = 20;
constexpr double kBarSpacing = 12;
constexpr double kMagnifierSize = 21;
constexpr double kFieldHeight = 40;
constexpr double kSpinnerSide = 18;
constexpr double kBarButtonSize = 15;
constexpr double kClearOpacity = 0.6;
constexpr double kSettingsOpacity = 0.55;
constexpr double kDividerHeight = 0.5;
constexpr double kDividerOpacity = 0.09;

// Intent line.
constexpr double kIntentFontSize = 11;
constexpr double kIntentPaddingH = 10;
constexpr double kIntentPaddingV = 4;
constexpr double kIntentIconSpacing = 4;
constexpr double kIntentFillOpacity = 0.12;

// No-results view.
constexpr double kNoResultsPadding = 40;
constexpr double kNoResultsSpacing = 6;
constexpr double kNoResultsIconSize = 26;
constexpr double kNoResultsIconBottom = 4;
constexpr double kNoResultsTitleSize = 15;
constexpr double kNoResultsHintSize = 12;

// Footer.
constexpr double kFooterPadding = 16;
constexpr double kFooterSpacing = 14;
constexpr double kFooterMinSpacer = 8;
constexpr double kStatusFontSize = 11;
constexpr double kStatusIconSize = 10.5;
constexpr double kStatusIconSpacing = 5;
constexpr double kFooterBorderOpacity = 0.07;
constexpr double kPreviewToggleSize = 13;
constexpr double kPreviewOnOpacity = 0.95;
constexpr double kPreviewOffOpacity = 0.5;

// Actions menu, floating just above the footer.
constexpr double kMenuTrailing = 14;
constexpr double kMenuBottom = 46;

QString trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect roundedOut(const QRectF& box) { return box.toAlignedRect(); }

}  // namespace

LauncherView::LauncherView(LauncherViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), seenFocusToken_(viewModel.focusRequestToken()) {
  buildSearchBar();
  filterStrip_ = new FilterStrip(this);

  results_ = new ResultsList(this);
  results_->onClick = [this](int offset) {
    viewModel_.setSelectedIndex(offset);
    viewModel_.activateSelected();
  };
  buildFooter();
  buildOverlays();

  QPointer<LauncherView> self(this);
  viewModel_.observe([self](Field field) {
    if (self) self->fieldChanged(field);
  });
  refreshQuery();
  refreshCandidates();
  refreshFilterStrip();
  refreshActionsMenu();
  refreshPreview();
  layOut();
}

LauncherView::~LauncherView() = default;

void LauncherView::refreshMagnifier() {
  magnifier_->setPixmap(SymbolIcons::pixmap("magnifyingglass", static_cast<int>(kMagnifierSize),
                                             LauncherStyle::secondary(LauncherStyle::isDark(this)),
                                             devicePixelRatioF()));
}

void LauncherView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refreshMagnifier();
}

void LauncherView::buildSearchBar() {
  magnifier_ = new QLabel(this);
  magnifier_->setFixedSize(static_cast<int>(kMagnifierSize), static_cast<int>(kMagnifierSize));
  refreshMagnifier();
  field_ = new CustomSearchField(this);
  bindSearchField();
  spinner_ = new SearchSpinner(this);
  clearButton_ = new HoverGlassIconButton(
      "xmark.circle.fill", kBarButtonSize, /*opacity=*/0, /*isEnabled=*/false,
      QStringLiteral("Clear search"), [this] { viewModel_.setQuery(""); }, this);
  settingsButton_ = new HoverGlassIconButton(
      "gearshape", kBarButtonSize, kSettingsOpacity, /*isEnabled=*/true,
      QStringLiteral("Settings (") + qText(KeyHint::kCommandComma) + QStringLiteral(")"), [this] { viewModel_.openSettings(); }, this);
}

void LauncherView::bindSearchField() {
  LauncherViewModel& vm = viewModel_;
  field_->onTextEdited = [&vm](const std::string& text) { vm.setQuery(text); };
  field_->onEscape = [&vm] { vm.dismiss(); };
  field_->onSettings = [&vm] { vm.openSettings(); };
  field_->onCommandReturn = [&vm] { vm.showSelectedInFinder(); };
  field_->onOptionReturn = [&vm] { vm.handleOptionReturn(); };
  field_->onReturn = [&vm] { vm.activateSelected(); };
  field_->onCommandDelete = [&vm] { vm.handleCommandDelete(); };
  field_->onCommandK = [&vm] { vm.toggleActionsMenu(); };
  field_->onCommandY = [&vm] { vm.togglePreview(); };
  field_->onCommandZ = [&vm] { return vm.handleCommandZ(); };
  field_->onUpArrow = [&vm] { vm.selectPrevious(); };
  field_->onDownArrow = [&vm] { vm.selectNext(); };
  field_->onQuickLook = [&vm] { vm.toggleQuickLook(); };
}

void LauncherView::buildFooter() {
  primaryHint_ = new FooterHint(qText(KeyHint::kReturn), QStringLiteral("Open"), this);
  actionsHint_ = new FooterHint(qText(KeyHint::kCommandK), QStringLiteral("Actions"), this);
  previewToggle_ = new HoverGlassIconButton(
      "sidebar.right", kPreviewToggleSize,
      viewModel_.previewVisible() ? kPreviewOnOpacity : kPreviewOffOpacity, /*isEnabled=*/true,
      QStringLiteral("Preview (") + qText(KeyHint::kCommandY) + QStringLiteral(")"), [this] { viewModel_.togglePreview(); }, this);
}

void LauncherView::buildOverlays() {
  actionsMenu_ = new ActionsMenuView(this);
  actionsMenu_->onSelect = [this](int index) {
    viewModel_.setActionsSelectedIndex(index);
    viewModel_.performSelectedAction();
  };
  previewPane_ = new PreviewPaneView(this);
  // The glass border lies over everything; it never takes the pointer.
  borderOverlay_ = new QWidget(this);
  borderOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  borderOverlay_->installEventFilter(this);
  borderOverlay_->raise();
}

void LauncherView::setOpaqueBackground(bool opaque) {
  opaqueBackground_ = opaque;
  update();
}

const std::vector<AtFilterChip*>& LauncherView::filterChips() const {
  return filterStrip_->chips();
}

void LauncherView::focusSearchField() { field_->setFocus(Qt::OtherFocusReason); }

bool LauncherView::hasQuery() const { return !trimmed(viewModel_.query()).isEmpty(); }

bool LauncherView::showsNoResults() const {
  return viewModel_.candidates().empty() && hasQuery() && !viewModel_.isSearching();
}

bool LauncherView::showsFooter() const {
  return !viewModel_.candidates().empty() || showsNoResults();
}

QString LauncherView::noResultsTitle() const {
  return QStringLiteral("No Results for “") + trimmed(viewModel_.query()) + QStringLiteral("”");
}

QString LauncherView::noResultsHint() {
  return QStringLiteral(
      "Check the spelling, try fewer words, or add when you last used it, like “yesterday”.");
}

QString LauncherView::statusText() const {
  // The status may name a result ("Renaming “…”"), whose title can hold any character.
  return QString::fromStdString(text::withVisibleControls(viewModel_.statusMessage()));
}

bool LauncherView::statusShowsModelSource() const {
  return viewModel_.activeRerankSource() == RerankSource::viza;
}

QSize LauncherView::sizeHint() const {
  const double width =
      PanelLayout::width + (viewModel_.isPreviewShown() ? PanelLayout::previewWidth : 0);
  return QSize(static_cast<int>(width), static_cast<int>(std::ceil(viewModel_.panelHeight())));
}

// Each write refreshes only the views that show the field; the geometry follows every write.
void LauncherView::fieldChanged(Field field) {
  switch (field) {
    case Field::query: refreshQuery(); break;
    case Field::candidates: refreshCandidates(); break;
    case Field::selectedIndex: refreshSelection(); return;
    case Field::isRenaming:
    case Field::confirmingRowId: refreshPrimaryHint(); return;
    case Field::isSearching: spinner_->setVisible(viewModel_.isSearching()); break;
    case Field::previewVisible:
      previewToggle_->setOpacity(viewModel_.previewVisible() ? kPreviewOnOpacity
                                                            : kPreviewOffOpacity);
      return;
    case Field::previewContent:
    case Field::previewThumbnail: refreshPreview(); return;
    case Field::atFilterSuggestions: refreshFilterStrip(); break;
    case Field::actionsMenuItems:
    case Field::actionsMenuTitle:
    case Field::actionsSelectedIndex: refreshActionsMenu(); break;
    case Field::focusRequestToken:
      if (viewModel_.focusRequestToken() != seenFocusToken_) {
        seenFocusToken_ = viewModel_.focusRequestToken();
        focusSearchField();
      }
      return;
    case Field::panelHeight:
    case Field::isPreviewShown: updateGeometry(); break;
    case Field::statusMessage:
    case Field::activeRerankSource:
    case Field::detectedIntentDescription: break;
  }
  layOut();
  update();
}

void LauncherView::refreshQuery() {
  field_->showText(viewModel_.query());
  const bool hasText = !viewModel_.query().empty();
  clearButton_->setOpacity(hasText ? kClearOpacity : 0);
  clearButton_->setButtonEnabled(hasText);
}

void LauncherView::refreshCandidates() {
  const auto& clock = viewModel_.services().clock;
  const Date now = clock ? clock->now() : std::chrono::system_clock::now();
  results_->setCandidates(viewModel_.candidates(), viewModel_.selectedIndex(), now,
                          QDir::homePath().toStdString());
  refreshPrimaryHint();
  refreshPreview();
}

void LauncherView::refreshSelection() {
  results_->setSelectedIndex(viewModel_.selectedIndex());
  refreshPrimaryHint();
  refreshPreview();
}

void LauncherView::refreshPrimaryHint() {
  primaryHint_->setLabel(QString::fromStdString(viewModel_.primaryActionTitle().value_or("Open")));
  if (isVisible()) layOutFooter(bands());
  update();  // the status line is cut against the hint's new width
}

void LauncherView::refreshFilterStrip() {
  filterStrip_->setOptions(viewModel_.atFilterSuggestions(),
                           [this](const AtFilterOption& option) { viewModel_.applyAtFilter(option); });
}

void LauncherView::refreshActionsMenu() {
  const std::string title = text::withVisibleControls(viewModel_.actionsMenuTitle());
  actionsMenu_->setMenu(QString::fromStdString(title),
                        viewModel_.actionsMenuItems(), viewModel_.actionsSelectedIndex());
}

void LauncherView::refreshPreview() {
  previewPane_->setContent(viewModel_.previewContent(), viewModel_.previewThumbnail(),
                           viewModel_.selectedCandidate());
}

LauncherView::Bands LauncherView::bands() const {
  Bands b{};
  b.mainHeight = viewModel_.panelHeight();
  b.filterTop = PanelLayout::searchBarHeight;
  b.filterHeight = viewModel_.atFilterSuggestions().empty() ? 0 : PanelLayout::filterStripHeight;
  b.intentTop = b.filterTop + b.filterHeight;
  b.intentHeight = viewModel_.detectedIntentDescription() ? PanelLayout::intentPillHeight : 0;
  b.resultsTop = b.intentTop + b.intentHeight;
  b.footerHeight = showsFooter() ? PanelLayout::footerHeight : 0;
  b.footerTop = std::max(b.resultsTop, b.mainHeight - b.footerHeight);
  b.resultsHeight = b.footerTop - b.resultsTop;
  return b;
}

void LauncherView::layOut() {
  const Bands b = bands();
  layOutSearchBar();

  filterStrip_->setVisible(b.filterHeight > 0);
  filterStrip_->setGeometry(roundedOut(QRectF(0, b.filterTop, PanelLayout::width, b.filterHeight)));

  // The list lets clicks through while it has no rows: it is simply not there.
  results_->setVisible(!viewModel_.candidates().empty() && b.resultsHeight > 0);
  results_->setGeometry(roundedOut(QRectF(0, b.resultsTop, PanelLayout::width, b.resultsHeight)));

  layOutFooter(b);

  const bool menuOpen = !viewModel_.actionsMenuItems().empty();
  actionsMenu_->setVisible(menuOpen);
  if (menuOpen) {
    // The menu sizes itself to its rows.
    const QSize menuSize =
        actionsMenu_->sizeHint().isValid() ? actionsMenu_->sizeHint() : actionsMenu_->size();
    actionsMenu_->setGeometry(static_cast<int>(PanelLayout::width - kMenuTrailing) - menuSize.width(),
                              static_cast<int>(b.mainHeight - kMenuBottom) - menuSize.height(),
                              menuSize.width(), menuSize.height());
    actionsMenu_->raise();
  }

  previewPane_->setVisible(viewModel_.isPreviewShown());
  previewPane_->setGeometry(roundedOut(
      QRectF(PanelLayout::width, 0, PanelLayout::previewWidth, b.mainHeight)));

  borderOverlay_->setGeometry(rect());
  borderOverlay_->raise();
}

void LauncherView::layOutSearchBar() {
  const double centre = PanelLayout::searchBarHeight / 2;
  const double buttonSide = kBarButtonSize + 2 * HoverGlassIconButton::kPadding;
  double right = PanelLayout::width - kBarPadding;
  const auto placeTrailing = [&](QWidget* widget, double side) {
    right -= side;
    widget->setGeometry(roundedOut(QRectF(right, centre - side / 2, side, side)));
    right -= kBarSpacing;
  };
  placeTrailing(settingsButton_, buttonSide);
  placeTrailing(clearButton_, buttonSide);
  placeTrailing(spinner_, kSpinnerSide);
  spinner_->setVisible(viewModel_.isSearching());

  magnifier_->move(static_cast<int>(kBarPadding), static_cast<int>(centre - kMagnifierSize / 2));
  const double fieldLeft = kBarPadding + kMagnifierSize + kBarSpacing;
  field_->setGeometry(roundedOut(
      QRectF(fieldLeft, centre - kFieldHeight / 2, std::max(0.0, right - fieldLeft), kFieldHeight)));
}

void LauncherView::layOutFooter(const Bands& b) {
  const bool shown = b.footerHeight > 0;
  for (QWidget* item : {static_cast<QWidget*>(primaryHint_), static_cast<QWidget*>(actionsHint_),
                         static_cast<QWidget*>(previewToggle_)}) {
    item->setVisible(shown);
  }
  if (!shown) return;
  const double centre = b.footerTop + b.footerHeight / 2;
  double right = PanelLayout::width - kFooterPadding;
  for (QWidget* item : {static_cast<QWidget*>(previewToggle_), static_cast<QWidget*>(actionsHint_),
                         static_cast<QWidget*>(primaryHint_)}) {
    const QSize size = item->sizeHint();
    right -= size.width();
    item->setGeometry(static_cast<int>(std::lround(right)),
                       static_cast<int>(std::lround(centre - size.height() / 2.0)), size.width(),
                       size.height());
    right -= kFooterSpacing;
  }
}

void LauncherView::resizeEvent(QResizeEvent*) { layOut(); }

void LauncherView::showEvent(QShowEvent*) {
  layOut();
  if (wasShown_) return;
  wasShown_ = true;
  focusSearchField();
}

void LauncherView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = LauncherStyle::isDark(this);
  const Bands b = bands();
  const double width =
      PanelLayout::width + (viewModel_.isPreviewShown() ? PanelLayout::previewWidth : 0);
  LiquidGlass::paintBackground(painter, QRectF(0, 0, width, b.mainHeight), kCornerRadius, dark,
                               opaqueBackground_);
  if (b.footerHeight > 0) {
    painter.fillRect(QRectF(0, PanelLayout::searchBarHeight, PanelLayout::width, kDividerHeight),
                     LauncherStyle::primary(dark, kDividerOpacity));
  }
  paintIntentLine(painter, b);
  paintNoResults(painter, b, dark);
  paintFooterStatus(painter, b, dark);
}

bool LauncherView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == borderOverlay_ && event->type() == QEvent::Paint) {
    QPainter painter(borderOverlay_);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width =
        PanelLayout::width + (viewModel_.isPreviewShown() ? PanelLayout::previewWidth : 0);
    LiquidGlass::paintBorder(painter, QRectF(0, 0, width, viewModel_.panelHeight()),
                             kCornerRadius, LauncherStyle::isDark(this));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void LauncherView::paintIntentLine(QPainter& painter, const Bands& b) const {
  if (b.intentHeight <= 0) return;
  const QString text = QString::fromStdString(viewModel_.detectedIntentDescription().value_or(""));
  const QFont font = LauncherStyle::font(kIntentFontSize, QFont::Medium);
  const QFontMetricsF metrics(font);
  const double maxTextWidth = PanelLayout::width - 2 * kBarPadding - 2 * kIntentPaddingH -
                              kIntentFontSize - kIntentIconSpacing;
  const QString shown = metrics.elidedText(text, Qt::ElideRight, maxTextWidth);
  const double capsuleWidth = 2 * kIntentPaddingH + kIntentFontSize + kIntentIconSpacing +
                              metrics.horizontalAdvance(shown);
  const double capsuleHeight = metrics.height() + 2 * kIntentPaddingV;
  const QRectF capsule(kBarPadding, b.intentTop + (b.intentHeight - capsuleHeight) / 2,
                       capsuleWidth, capsuleHeight);
  QPainterPath shape;
  shape.addRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
  painter.fillPath(shape, LauncherStyle::accent(kIntentFillOpacity));
  const QRectF iconBox(capsule.left() + kIntentPaddingH, capsule.top(), kIntentFontSize,
                       capsule.height());
  SymbolIcons::paint(painter, iconBox, "sparkle", kIntentFontSize, LauncherStyle::accent());
  painter.setFont(font);
  painter.setPen(LauncherStyle::accent());
  painter.drawText(QRectF(iconBox.right() + kIntentIconSpacing, capsule.top(),
                          metrics.horizontalAdvance(shown) + 1, capsule.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void LauncherView::paintNoResults(QPainter& painter, const Bands& b, bool dark) const {
  if (!showsNoResults() || b.resultsHeight <= 0) return;
  const double textWidth = PanelLayout::width - 2 * kNoResultsPadding;
  const QFont titleFont = LauncherStyle::font(kNoResultsTitleSize, QFont::DemiBold);
  const QFont hintFont = LauncherStyle::font(kNoResultsHintSize);
  const QFontMetricsF titleMetrics(titleFont);
  const QRectF hintBounds = QFontMetricsF(hintFont).boundingRect(
      QRectF(0, 0, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, noResultsHint());
  const double blockHeight = kNoResultsIconSize + kNoResultsIconBottom + kNoResultsSpacing +
                             titleMetrics.height() + kNoResultsSpacing + hintBounds.height();

  painter.save();
  painter.setClipRect(QRectF(0, b.resultsTop, PanelLayout::width, b.resultsHeight));
  double top = b.resultsTop + (b.resultsHeight - blockHeight) / 2;
  SymbolIcons::paint(painter, QRectF(0, top, PanelLayout::width, kNoResultsIconSize),
                      "magnifyingglass", kNoResultsIconSize, LauncherStyle::tertiary(dark));
  top += kNoResultsIconSize + kNoResultsIconBottom + kNoResultsSpacing;
  painter.setFont(titleFont);
  painter.setPen(LauncherStyle::secondary(dark));
  painter.drawText(QRectF(kNoResultsPadding, top, textWidth, titleMetrics.height()),
                   Qt::AlignCenter,
                   titleMetrics.elidedText(noResultsTitle(), Qt::ElideMiddle, textWidth));
  top += titleMetrics.height() + kNoResultsSpacing;
  painter.setFont(hintFont);
  painter.setPen(LauncherStyle::tertiary(dark));
  painter.drawText(QRectF(kNoResultsPadding, top, textWidth, hintBounds.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, noResultsHint());
  painter.restore();
}

void LauncherView::paintFooterStatus(QPainter& painter, const Bands& b, bool dark) const {
  if (b.footerHeight <= 0) return;
  painter.fillRect(QRectF(0, b.footerTop, PanelLayout::width, kDividerHeight),
                   LauncherStyle::primary(dark, kFooterBorderOpacity));
  const bool fromModel = statusShowsModelSource();
  const QColor colour = fromModel ? LauncherStyle::named("purple") : LauncherStyle::tertiary(dark);
  double left = kFooterPadding;
  if (fromModel) {
    SymbolIcons::paint(painter, QRectF(left, b.footerTop, kStatusIconSize, b.footerHeight),
                        "sparkles", kStatusIconSize, colour);
    left += kStatusIconSize + kStatusIconSpacing;
  }
  const double right = primaryHint_->geometry().left() - kFooterSpacing - kFooterMinSpacer;
  const QFont font = LauncherStyle::font(kStatusFontSize);
  painter.setFont(font);
  painter.setPen(colour);
  const double width = std::max(0.0, right - left);
  painter.drawText(QRectF(left, b.footerTop, width, b.footerHeight),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(statusText(), Qt::ElideRight, width));
}

}  // namespace mivora
