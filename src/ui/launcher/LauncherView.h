#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "core/shell/LauncherViewModel.h"
#include "ui/launcher/LiquidGlass.h"

class QLabel;

namespace mivora {

class ActionsMenuView;
class AtFilterChip;
class CustomSearchField;
class FilterStrip;
class FooterHint;
class HoverGlassIconButton;
class PreviewPaneView;
class ResultsList;
class SearchSpinner;

// The whole content of the launcher panel, drawn from the view model's published fields: search
// bar, "@" filter strip, intent line, results (or the no-results view), footer, the actions menu
// over the bottom-right corner and the preview column. Every gesture calls a view-model
// operation; the view keeps only hover and focus state.
class LauncherView : public QWidget {
 public:
  static constexpr double kCornerRadius = LiquidGlass::kLauncherCornerRadius;

  explicit LauncherView(LauncherViewModel& viewModel, QWidget* parent = nullptr);
  ~LauncherView() override;

  // No compositor shows what lies behind the panel: the background is drawn without
  // transparency. Chosen by the panel.
  void setOpaqueBackground(bool opaque);
  // Puts the keyboard focus into the search field.
  void focusSearchField();

  // `query` trimmed of white space has text.
  bool hasQuery() const;
  // No candidates, a query, and no search running.
  bool showsNoResults() const;
  bool showsFooter() const;
  // The no-results title before it is shortened to fit: No Results for “<trimmed query>”.
  QString noResultsTitle() const;
  static QString noResultsHint();
  // The status line's text and whether it is drawn in the local model's colours.
  QString statusText() const;
  bool statusShowsModelSource() const;

  CustomSearchField& searchField() const { return *field_; }
  ResultsList& resultsList() const { return *results_; }
  FooterHint& primaryHint() const { return *primaryHint_; }
  FooterHint& actionsHint() const { return *actionsHint_; }
  HoverGlassIconButton& settingsButton() const { return *settingsButton_; }
  HoverGlassIconButton& clearButton() const { return *clearButton_; }
  HoverGlassIconButton& previewToggle() const { return *previewToggle_; }
  ActionsMenuView& actionsMenu() const { return *actionsMenu_; }
  PreviewPaneView& previewPane() const { return *previewPane_; }
  FilterStrip& filterStrip() const { return *filterStrip_; }
  const std::vector<AtFilterChip*>& filterChips() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A change of the appearance redraws the magnifier in its colours.
  void changeEvent(QEvent* event) override;

 private:
  void refreshMagnifier();
  struct Bands {
    double filterTop, filterHeight;
    double intentTop, intentHeight;
    double resultsTop, resultsHeight;
    double footerTop, footerHeight;
    double mainHeight;
  };

  void buildSearchBar();
  void bindSearchField();
  void buildFooter();
  void buildOverlays();
  void fieldChanged(LauncherViewModel::Field field);

  void refreshQuery();
  void refreshCandidates();
  void refreshSelection();
  void refreshPrimaryHint();
  void refreshFilterStrip();
  void refreshActionsMenu();
  void refreshPreview();

  Bands bands() const;
  void layOut();
  void layOutSearchBar();
  void layOutFooter(const Bands& bands);

  void paintIntentLine(QPainter& painter, const Bands& bands) const;
  void paintNoResults(QPainter& painter, const Bands& bands, bool dark) const;
  void paintFooterStatus(QPainter& painter, const Bands& bands, bool dark) const;

  LauncherViewModel& viewModel_;
  bool opaqueBackground_ = false;
  bool wasShown_ = false;
  std::int64_t seenFocusToken_;

  QLabel* magnifier_;
  CustomSearchField* field_;
  SearchSpinner* spinner_;
  HoverGlassIconButton* clearButton_;
  HoverGlassIconButton* settingsButton_;
  FilterStrip* filterStrip_;
  ResultsList* results_;
  FooterHint* primaryHint_;
  FooterHint* actionsHint_;
  HoverGlassIconButton* previewToggle_;
  ActionsMenuView* actionsMenu_;
  PreviewPaneView* previewPane_;
  QWidget* borderOverlay_;
};

}  // namespace mivora
