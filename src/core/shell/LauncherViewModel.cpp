#include "core/shell/LauncherViewModel.h"

#include <cmath>

#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/presentation/PanelLayout.h"

namespace mivora {

LauncherViewModel::LauncherViewModel(LauncherServices services, std::function<void()> dismiss,
                                     bool startsBackgroundWork, bool animatesLayout)
    : onDismiss(std::move(dismiss)),
      services_(std::move(services)),
      animatesLayout_(animatesLayout) {
  stageStart = services_.clock->now();
  previewVisible_ = services_.settings->previewPaneEnabled();
  const LayoutTarget target = currentLayoutTarget();
  if (target.previewShown != isPreviewShown_ || target.height != panelHeight_) applyLayout(target);
  subscribeToIndexChanges();
  if (startsBackgroundWork) startUpWork();
}

LauncherViewModel::~LauncherViewModel() {
  indexSubscription_.reset();
  life_.reset();
  for (const Task* task : {&searchTask, &rerankTask, &previewTask, &suggestionsTask, &planTask}) {
    if (*task) (*task)->cancel();
  }
}

void LauncherViewModel::notify(Field field) {
  for (const Observer& observer : observers_) observer(field);
}

// --- Published fields ---

void LauncherViewModel::setQuery(std::string value) {
  query_ = std::move(value);
  notify(Field::query);
  queryDidChange();
}

void LauncherViewModel::setActionsMenuItems(std::vector<ResultAction> value) {
  actionsMenuItems_ = std::move(value);
  notify(Field::actionsMenuItems);
  updatePanelHeight();
}

void LauncherViewModel::setActionsMenuTitle(std::string value) {
  actionsMenuTitle_ = std::move(value);
  notify(Field::actionsMenuTitle);
}

void LauncherViewModel::setActionsSelectedIndex(int value) {
  actionsSelectedIndex_ = value;
  notify(Field::actionsSelectedIndex);
}

void LauncherViewModel::setIsRenaming(bool value) {
  isRenaming_ = value;
  notify(Field::isRenaming);
}

void LauncherViewModel::setIsConfirmingPurge(bool value) {
  isConfirmingPurge_ = value;
  notify(Field::isConfirmingPurge);
}

void LauncherViewModel::setAtFilterSuggestions(std::vector<AtFilterOption> value) {
  atFilterSuggestions_ = std::move(value);
  notify(Field::atFilterSuggestions);
  updatePanelHeight();
}

void LauncherViewModel::setCandidates(Candidates value) {
  candidates_ = std::move(value);
  notify(Field::candidates);
  schedulePreview();
  updatePanelHeight();
}

void LauncherViewModel::setSelectedIndex(int value) {
  selectedIndex_ = value;
  notify(Field::selectedIndex);
  schedulePreview();
}

void LauncherViewModel::setPreviewVisible(bool value) {
  previewVisible_ = value;
  notify(Field::previewVisible);
  updatePanelHeight();
}

void LauncherViewModel::setPreviewContent(std::optional<PreviewContent> value) {
  previewContent_ = std::move(value);
  notify(Field::previewContent);
}

void LauncherViewModel::setPreviewThumbnail(std::optional<ThumbnailImage> value) {
  previewThumbnail_ = std::move(value);
  notify(Field::previewThumbnail);
}

void LauncherViewModel::setIsSearching(bool value) {
  isSearching_ = value;
  notify(Field::isSearching);
  updatePanelHeight();
}

void LauncherViewModel::setStatusMessage(std::string value) {
  statusMessage_ = std::move(value);
  notify(Field::statusMessage);
}

void LauncherViewModel::setActiveRerankSource(RerankSource value) {
  activeRerankSource_ = value;
  notify(Field::activeRerankSource);
}

void LauncherViewModel::setDetectedIntentDescription(std::optional<std::string> value) {
  detectedIntentDescription_ = std::move(value);
  notify(Field::detectedIntentDescription);
  updatePanelHeight();
}

// --- Derived ---

std::optional<SearchCandidate> LauncherViewModel::selectedCandidate() const {
  if (selectedIndex_ < 0 || static_cast<std::size_t>(selectedIndex_) >= candidates_.size()) {
    return std::nullopt;
  }
  return candidates_[static_cast<std::size_t>(selectedIndex_)];
}

// --- Lifecycle ---

void LauncherViewModel::startUpWork() {
  if (services_.warmUpCatalogs) services_.runInBackground(services_.warmUpCatalogs);
  // The rest runs as the main thread's next job, after the creator has finished with the
  // new view model.
  postToMain([this] { prepareForFirstSearch(); });
}

void LauncherViewModel::prepareForFirstSearch() {
  setStatusMessage(std::string(kIndexingStatus));
  if (services_.settings->mailEnabled()) services_.codeMail->rebuildMailIndex(services_.home);
  if (services_.settings->appleIntelligenceEnabled()) services_.codeMail->prewarm();
  auto prepare = services_.prepareIndex;
  runOffMain(
      [prepare] {
        if (prepare) prepare();
        return true;
      },
      [this](bool) {
        if (!query_.empty()) {
          handleQueryChange();
        } else {
          showSuggestions();
        }
      });
}

void LauncherViewModel::requestFocus() {
  if (services_.settings->appleIntelligenceEnabled()) services_.codeMail->prewarm();
  ++focusRequestToken_;
  notify(Field::focusRequestToken);
  if (text::trimmedWhitespace(query_).empty()) showSuggestions();
}

void LauncherViewModel::postToMain(std::function<void()> job) {
  std::weak_ptr<int> life = life_;
  services_.mainLoop->post([job = std::move(job), life] {
    if (!life.expired()) job();
  });
}

void LauncherViewModel::schedulePreview() {
  if (hooks.schedulePreview) hooks.schedulePreview(*this);
}

void LauncherViewModel::showSuggestions() {
  if (hooks.showSuggestions) {
    hooks.showSuggestions(*this);
    return;
  }
  setCandidates({});
  setSelectedIndex(0);
  setStatusMessage(std::string(kTypeToSearchStatus));
}

void LauncherViewModel::closeActionsMenu() {
  if (!actionsMenuItems_.empty()) setActionsMenuItems({});
  actionsMenuStack.clear();
  actionsTarget.reset();
  setActionsSelectedIndex(0);
}

bool LauncherViewModel::isPermissionGuidance(std::string_view text) {
  const std::string lower = text::lowercased(text);
  for (std::string_view phrase : {"settings", "enable ", "allow "}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// --- Layout ---

LauncherViewModel::LayoutTarget LauncherViewModel::currentLayoutTarget() const {
  LayoutTarget target;
  target.previewShown = previewVisible_ && !candidates_.empty();
  PanelLayout::PanelState state;
  state.hasQuery = !text::trimmedWhitespace(query_).empty();
  state.isSearching = isSearching_;
  state.filterStripVisible = !atFilterSuggestions_.empty();
  state.intentPillVisible = detectedIntentDescription_.has_value();
  state.previewVisible = target.previewShown;
  state.menuOpen = !actionsMenuItems_.empty();
  target.height = PanelLayout::height(candidates_, state);
  return target;
}

double LauncherViewModel::widthFor(const LayoutTarget& target) {
  return target.previewShown ? PanelLayout::width + PanelLayout::previewWidth : PanelLayout::width;
}

void LauncherViewModel::applyLayout(const LayoutTarget& target) {
  if (target.previewShown != isPreviewShown_) {
    isPreviewShown_ = target.previewShown;
    notify(Field::isPreviewShown);
  }
  if (target.height != panelHeight_) {
    panelHeight_ = target.height;
    notify(Field::panelHeight);
  }
}

void LauncherViewModel::updatePanelHeight() {
  const LayoutTarget target = currentLayoutTarget();
  if (target.previewShown == isPreviewShown_ && target.height == panelHeight_) return;
  if (!animatesLayout_) {
    applyLayout(target);
    return;
  }
  if (layoutWillChange) layoutWillChange(widthFor(target), target.height);
  if (layoutApplyScheduled_) return;
  layoutApplyScheduled_ = true;
  // The queued block lays out every change of this main-thread turn at once; the window
  // animates the change over `PanelLayout::animationDuration`.
  postToMain([this] {
    layoutApplyScheduled_ = false;
    applyLayout(currentLayoutTarget());
    const LayoutTarget settled = currentLayoutTarget();
    if (layoutWillChange) layoutWillChange(widthFor(settled), settled.height);
  });
}

void LauncherViewModel::mark(const std::string& stage) {
  const auto elapsed = services_.clock->now() - stageStart;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  debugStages.push_back(Stage{stage, static_cast<std::int64_t>(ms)});
}

}  // namespace mivora
