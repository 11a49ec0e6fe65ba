#include "core/shell/LauncherViewModel.h"

#include <cmath>
#include <string_view>

#include "core/model/CandidateId.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/presentation/PanelLayout.h"
#include "core/understanding/analysis/AtFilter.h"
#include "core/understanding/planning/IntentDescription.h"

namespace mivora {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the "@" token at the end of the text starts: an "@" followed only by ASCII letters up
// to the end.
std::optional<std::size_t> atTokenStart(std::string_view text) {
  std::size_t position = text.size();
  while (position > 0 && isAsciiLetter(text[position - 1])) --position;
  if (position == 0 || text[position - 1] != '@') return std::nullopt;
  return position - 1;
}

std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

LauncherViewModel::LauncherViewModel(LauncherServices services, std::function<void()> dismiss,
                                     bool startsBackgroundWork, bool animatesLayout)
    : services_(std::move(services)),
      animatesLayout_(animatesLayout),
      onDismiss_(std::move(dismiss)) {
  previewVisible_ = services_.settings->previewPaneEnabled();
  const LayoutTarget target = currentLayoutTarget();
  if (target.previewShown != isPreviewShown_ || target.height != panelHeight_) applyLayout(target);
  quietRefresh_.listenToIndexChanges();
  quietRefresh_.listenToCalendarReads();
  quietRefresh_.listenToPathsFoundGone();
  if (startsBackgroundWork) startUpWork();
}

// The parts go after the body: the search driver cancels its tasks, the quiet refresh stops
// hearing the index; work already posted finds the view model gone.
LauncherViewModel::~LauncherViewModel() {
  if (mailSwitchObserver_) services_.settings->removeObserver(*mailSwitchObserver_);
  life_.reset();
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

void LauncherViewModel::setConfirmingRowId(std::optional<std::string> value) {
  confirmingRowId_ = std::move(value);
  notify(Field::confirmingRowId);
}

bool LauncherViewModel::isConfirmingPurge() const {
  return confirmingRowId_ == CandidateId::purgeSummary;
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
  const bool moved = value != selectedIndex_;
  selectedIndex_ = value;
  notify(Field::selectedIndex);
  if (moved) commands_.withdrawConfirmation();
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

bool LauncherViewModel::isRunning(const SearchCandidate& candidate) const {
  return candidate.type() == SearchCandidateType::application &&
         candidate.appBundleIdentifier() && services_.isAppRunning &&
         services_.isAppRunning(*candidate.appBundleIdentifier());
}

// --- Lifecycle ---

// The stored key of the Mail source's switch.
constexpr std::string_view kMailEnabledKey = "sources_mail_enabled";

// Switching the Mail source on builds its index (and follows the stores) at once; switching it
// off stops following them.
void LauncherViewModel::followMailSwitch() {
  mailSwitchObserver_ = services_.settings->observe(
      std::string(kMailEnabledKey), [this](UserSettings::ChangePhase phase) {
        if (phase != UserSettings::ChangePhase::didChange) return;
        postToMain([this] {
          if (services_.settings->mailEnabled()) {
            rebuildMailIndex(/*ended=*/{});
          } else {
            services_.codeMail->stopWatchingMail();
          }
        });
      });
}

// Off the main thread: finding the mail stores lists folders of the home, which may lie on a
// share that stopped answering. A switch turned off meanwhile leaves the stores unfollowed.
void LauncherViewModel::rebuildMailIndex(std::function<void()> ended) {
  services_.runInBackground([codeMail = services_.codeMail, settings = services_.settings,
                             home = services_.home, ended = std::move(ended)]() mutable {
    if (settings->mailEnabled()) {
      codeMail->rebuildMailIndex(home, std::move(ended));
    } else if (ended) {
      ended();
    }
  });
}

// Each job of the start-up holds the settling of the launcher until it has ended.
void LauncherViewModel::startUpWork() {
  WorkHolds::Hold startingUp = searchDriver_.holdSettling();
  if (services_.warmUpCatalogs) {
    services_.runInBackground([warmUp = services_.warmUpCatalogs, startingUp] { warmUp(); });
  }
  if (services_.preparePlanning) {
    runOffMain(
        [prepare = services_.preparePlanning] {
          prepare();
          return true;
        },
        [this, startingUp](bool) { planningPrepared(); });
  }
  // The rest runs as the main thread's next job, after the creator has finished with the
  // new view model.
  postToMain([this, startingUp] { prepareForFirstSearch(startingUp); });
}

void LauncherViewModel::prepareForFirstSearch(WorkHolds::Hold startingUp) {
  setStatusMessage(std::string(kIndexingStatus));
  if (services_.settings->mailEnabled()) {
    rebuildMailIndex([startingUp]() mutable { startingUp.reset(); });
  }
  followMailSwitch();
  if (services_.settings->appleIntelligenceEnabled()) services_.codeMail->prewarm();
  auto prepare = services_.prepareIndex;
  runOffMain(
      [prepare] {
        if (prepare) prepare();
        return true;
      },
      // `startingUp` goes with this job, after the first suggestions or search have started.
      [this, startingUp](bool) {
        if (!query_.empty()) {
          searchDriver_.handleQueryChange();
        } else {
          showSuggestions();
        }
      });
}

// A query planned before then met a plan without what planning reads: its answer would differ
// from the one the same query gets later. It is planned and searched again, quietly.
void LauncherViewModel::planningPrepared() {
  if (searchDriver_.currentPlan()) quietRefresh_.scheduleRefresh();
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

void LauncherViewModel::postToMainAfter(std::chrono::milliseconds delay,
                                        std::function<void()> job) {
  std::weak_ptr<int> life = life_;
  services_.mainLoop->postAfter(delay, [job = std::move(job), life] {
    if (!life.expired()) job();
  });
}

void LauncherViewModel::dismissLauncher() {
  if (onDismiss_) onDismiss_();
}

void LauncherViewModel::openSettingsWindow() {
  if (openSettingsWindow_) openSettingsWindow_();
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

bool LauncherViewModel::isPermissionGuidance(std::string_view text) {
  const std::string lower = text::lowercased(text);
  for (std::string_view phrase : {"settings", "enable ", "allow "}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// --- Query intake ---

void LauncherViewModel::queryDidChange() {
  updatePanelHeight();
  if (isRenaming_) return;
  commands_.withdrawConfirmation();
  if (!actionsMenuItems_.empty()) actionsMenu_.close();
  updateAtFilterSuggestions();
  searchDriver_.handleQueryChange();
}

void LauncherViewModel::updateAtFilterSuggestions() {
  std::vector<AtFilterOption> options;
  if (const auto start = atTokenStart(query_)) {
    const std::string prefix = asciiLowercased(std::string_view(query_).substr(*start + 1));
    for (const AtFilterOption& option : AtFilter::options()) {
      if (option.trigger.starts_with(prefix)) options.push_back(option);
    }
  }
  if (options != atFilterSuggestions_) setAtFilterSuggestions(std::move(options));
}

void LauncherViewModel::applyAtFilter(const AtFilterOption& option) {
  const auto start = atTokenStart(query_);
  if (!start) return;
  setQuery(query_.substr(0, *start) + "@" + option.trigger + " ");
}

void LauncherViewModel::updateIntentDescription(const SearchIntent& intent) {
  std::optional<std::string> description = IntentDescription::text(intent);
  if (description == detectedIntentDescription_) return;
  setDetectedIntentDescription(std::move(description));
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

}  // namespace mivora
