#pragma once

// The one observable object behind the launcher panel: the query, the rows, the selection, the
// status line, the preview and actions-menu state, and the panel geometry it asks the window
// to take. Headless: the panel's views and the evaluation mode read the same fields.
//
// It publishes that state and composes the parts that act on it, each reachable for the code
// that belongs to it:
// - `searchDriver()` (SearchDriver.h): the search road from plan to paint, its generation,
//   tasks and stage timings, the plan and keywords of the search on screen.
// - `quietRefresh()` (QuietRefresh.h): quiet re-runs after index changes and undo.
// - `actionsMenu()` (ActionsMenu.h): the menu's target and levels.
// - `renameSession()` (RenameSession.h): the in-place rename.
// - `commands()` (LauncherCommands.h): the commands on the shown results and the outcomes of
//   actions. The keyboard commands the panel binds forward to it from here.
//
// Threads: main thread only. Waits leave it through `LauncherServices::runInBackground` and
// come back through the main loop; every asynchronous stage compares the search generation it
// started with (and its task's cancellation) after each wait and stops silently when stale.
//
// Where other pieces plug in (`hooks`, all optional, all called on the main thread):
// - `runFollowUpPasses`: after the first paint of a search, the semantic re-rank, contextual
//   pass and local-model rerank. Gets the hand-over of the search and must call `done`
//   exactly once, on the main thread, when its part of the search ends (the spinner's end
//   rule runs then). Unset: the search ends at the paint. `connectFollowUpPasses`
//   (LauncherFollowUps.h) installs the passes of FollowUpPasses.h here.
// - `resolveOpenWithApp` (blocking, called off the main thread) and `stampOpenWithApp`
//   (pure): the application a request names to open its files with, and its stamp on rows.
//   Unset: no application, rows unchanged.
// - `schedulePreview`: called on every change of the rows or the selection. Unset: no preview.
// - `showSuggestions`: an empty query's suggestions; writes rows and status. Unset: the list
//   empties and the status reads "Type to search".
// - `planAnswer` (blocking, off the main thread), `showPlanAnswer` and `refinePlan`: direct
//   answers of code and mail requests and their on-device refinement (the driver's
//   `planTask`). Unset: no answer, the normal search runs.
//
// What observers (the views, the evaluation mode) get: `observe` hears of every write of a
// published field after the value is stored; `onPainted` hears of each first paint of a
// search (rows, route and stage timings are then readable through the getters and the
// driver's `currentPlan` / `debugStages`); `onSearchEnded` hears when a search call ends,
// painted or stopped, with the generation it ran for; `onSearchSettled` hears when the search
// on screen has ended with every late step of it (`SearchDriver::isSettled`), and, before the
// first search, when the start-up work has ended.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files/PreviewContent.h"
#include "core/files/ThumbnailImage.h"
#include "core/model/ContextualMivora.h"
#include "core/model/RerankResult.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/runtime/Date.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/ActionOutcome.h"
#include "core/shell/ActionsMenu.h"
#include "core/shell/LauncherCommands.h"
#include "core/shell/LauncherServices.h"
#include "core/shell/PlanAnswer.h"
#include "core/shell/QuietRefresh.h"
#include "core/shell/RenameSession.h"
#include "core/model/ResultAction.h"
#include "core/shell/SearchDriver.h"
#include "core/shell/TaskHandle.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/AtFilterOption.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

class LauncherViewModel {
 public:
  // The published fields, named for observers.
  enum class Field {
    query, actionsMenuItems, actionsMenuTitle, actionsSelectedIndex, isRenaming,
    confirmingRowId, atFilterSuggestions, focusRequestToken, candidates, panelHeight,
    isPreviewShown, selectedIndex, previewVisible, previewContent, previewThumbnail, isSearching,
    statusMessage, activeRerankSource, detectedIntentDescription
  };
  using Candidates = std::vector<SearchCandidate>;
  using Task = std::shared_ptr<TaskHandle>;
  using Stage = SearchDriver::Stage;
  using MenuLevel = ActionsMenu::MenuLevel;

  // What a painted search hands to the follow-up passes.
  struct SearchHandOver {
    std::string queryText;
    std::uint64_t generation = 0;
    Task task;  // the search task; stale once cancelled
    std::optional<MivoraPlan> planOverride;
    MivoraPlan plan;
    SearchIntent intent{SearchIntent::Arguments{}};  // the fallback intent when one was used
    SearchContext context;
    std::optional<ContextualMivora> contextual;
    bool semanticPassAhead = false;
    Candidates merged;      // de-duplicated fetched rows plus affinity files, unranked
    Candidates resultList;  // ranked and stamped, before grouping
    std::optional<Url> openWithApp;
  };

  struct Hooks {
    std::function<void(LauncherViewModel&, SearchHandOver, std::function<void()> done)>
        runFollowUpPasses;
    std::function<std::optional<Url>(const std::string& name)> resolveOpenWithApp;
    std::function<Candidates(Candidates, const std::optional<Url>& appUrl)> stampOpenWithApp;
    std::function<void(LauncherViewModel&)> schedulePreview;
    std::function<void(LauncherViewModel&)> showSuggestions;
    std::function<std::optional<PlanAnswer>(const QueryPlan& rules, const SearchIntent& intent)>
        planAnswer;
    std::function<void(LauncherViewModel&, const PlanAnswer& answer, bool viaModel)>
        showPlanAnswer;
    std::function<void(LauncherViewModel&, std::string query, QueryPlan rules, SearchIntent intent,
                       std::uint64_t generation)>
        refinePlan;
  };

  static constexpr double kInitialPanelHeight = 64;
  static constexpr std::string_view kReadyStatus = "Ready";
  static constexpr std::string_view kSearchingStatus = "Searching…";
  static constexpr std::string_view kIndexingStatus = "Indexing your files…";
  static constexpr std::string_view kTypeToSearchStatus = "Type to search";

  LauncherViewModel(LauncherServices services, std::function<void()> onDismiss,
                    bool startsBackgroundWork, bool animatesLayout);
  ~LauncherViewModel();
  LauncherViewModel(const LauncherViewModel&) = delete;
  LauncherViewModel& operator=(const LauncherViewModel&) = delete;

  Hooks hooks;
  // Told the coming size (width, height) of each animated layout change; set by the panel.
  std::function<void(double width, double height)> layoutWillChange;
  std::function<void(std::uint64_t generation)> onPainted;
  std::function<void(std::uint64_t generation)> onSearchEnded;
  std::function<void(std::uint64_t generation)> onSearchSettled;

  using Observer = std::function<void(Field)>;
  void observe(Observer observer) { observers_.push_back(std::move(observer)); }

  // --- Published fields ---
  const std::string& query() const { return query_; }
  void setQuery(std::string value);  // runs the query intake
  const std::vector<ResultAction>& actionsMenuItems() const { return actionsMenuItems_; }
  void setActionsMenuItems(std::vector<ResultAction> value);
  const std::string& actionsMenuTitle() const { return actionsMenuTitle_; }
  void setActionsMenuTitle(std::string value);
  int actionsSelectedIndex() const { return actionsSelectedIndex_; }
  void setActionsSelectedIndex(int value);
  bool isRenaming() const { return isRenaming_; }
  void setIsRenaming(bool value);
  // The row whose Return only asked and which the next Return carries out.
  const std::optional<std::string>& confirmingRowId() const { return confirmingRowId_; }
  void setConfirmingRowId(std::optional<std::string> value);
  // The clean-up's summary row is waiting for its second Return.
  bool isConfirmingPurge() const;
  const std::vector<AtFilterOption>& atFilterSuggestions() const { return atFilterSuggestions_; }
  std::int64_t focusRequestToken() const { return focusRequestToken_; }
  const Candidates& candidates() const { return candidates_; }
  void setCandidates(Candidates value);  // schedules a preview, lays out again
  double panelHeight() const { return panelHeight_; }
  bool isPreviewShown() const { return isPreviewShown_; }
  int selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int value);  // schedules a preview
  bool previewVisible() const { return previewVisible_; }
  void setPreviewVisible(bool value);
  const std::optional<PreviewContent>& previewContent() const { return previewContent_; }
  void setPreviewContent(std::optional<PreviewContent> value);
  const std::optional<ThumbnailImage>& previewThumbnail() const { return previewThumbnail_; }
  void setPreviewThumbnail(std::optional<ThumbnailImage> value);
  bool isSearching() const { return isSearching_; }
  void setIsSearching(bool value);
  const std::string& statusMessage() const { return statusMessage_; }
  void setStatusMessage(std::string value);
  RerankSource activeRerankSource() const { return activeRerankSource_; }
  void setActiveRerankSource(RerankSource value);
  const std::optional<std::string>& detectedIntentDescription() const {
    return detectedIntentDescription_;
  }
  void setDetectedIntentDescription(std::optional<std::string> value);

  // --- The parts ---
  SearchDriver& searchDriver() { return searchDriver_; }
  const SearchDriver& searchDriver() const { return searchDriver_; }
  QuietRefresh& quietRefresh() { return quietRefresh_; }
  ActionsMenu& actionsMenu() { return actionsMenu_; }
  const ActionsMenu& actionsMenu() const { return actionsMenu_; }
  RenameSession& renameSession() { return renameSession_; }
  const RenameSession& renameSession() const { return renameSession_; }
  LauncherCommands& commands() { return commands_; }
  const LauncherCommands& commands() const { return commands_; }

  std::uint64_t searchGeneration() const { return searchDriver_.generation(); }
  const LauncherServices& services() const { return services_; }
  const SearchRanker& searchRanker() const { return *services_.ranker; }
  bool animatesLayout() const { return animatesLayout_; }
  // Released when the view model goes; work coming back to the main thread tests it first.
  std::weak_ptr<int> lifeToken() const { return life_; }

  // --- Derived ---
  std::optional<SearchCandidate> selectedCandidate() const;
  bool isActionsMenuOpen() const { return !actionsMenuItems_.empty(); }
  // Whether the result is an application that runs now.
  bool isRunning(const SearchCandidate& candidate) const;

  // --- Operations ---
  void setDismissHandler(std::function<void()> handler) { onDismiss_ = std::move(handler); }
  // Hands the launcher's dismissal to the handler, when one is set.
  void dismissLauncher();
  // Shows the settings window; the opener is set by the application.
  void setSettingsWindowOpener(std::function<void()> opener) {
    openSettingsWindow_ = std::move(opener);
  }
  void openSettingsWindow();
  void requestFocus();
  void updatePanelHeight();
  void applyAtFilter(const AtFilterOption& option);
  void updateIntentDescription(const SearchIntent& intent);
  void schedulePreview();
  void showSuggestions();

  // Runs `work` off the main thread and `then` with its value on the main thread, unless the
  // view model is gone by then.
  template <class Work, class Then>
  void runOffMain(Work work, Then then);
  // Runs `job` on the main thread later, unless the view model is gone by then.
  void postToMain(std::function<void()> job);
  // Runs `job` on the main thread after `delay`, unless the view model is gone by then.
  void postToMainAfter(std::chrono::milliseconds delay, std::function<void()> job);

  // A contextual notice that asks the user to grant something rather than describing results.
  static bool isPermissionGuidance(std::string_view text);

  // --- The keyboard commands the panel binds (LauncherCommands.h) ---
  void selectPrevious() { commands_.selectPrevious(); }
  void selectNext() { commands_.selectNext(); }
  void activateSelected(std::optional<SearchAction> action = std::nullopt) {
    commands_.activateSelected(action);
  }
  void showSelectedInFinder() { commands_.showSelectedInFinder(); }
  void handleOptionReturn() { commands_.handleOptionReturn(); }
  void handleCommandDelete() { commands_.handleCommandDelete(); }
  void toggleActionsMenu() { actionsMenu_.toggle(); }
  void performSelectedAction() { commands_.performSelectedAction(); }
  std::optional<std::string> primaryActionTitle() const { return commands_.primaryActionTitle(); }
  void togglePreview() { commands_.togglePreview(); }
  void toggleQuickLook() { commands_.toggleQuickLook(); }
  bool handleCommandZ() { return commands_.handleCommandZ(); }
  void dismiss() { commands_.dismiss(); }
  void openSettings() { commands_.openSettings(); }

 private:
  struct LayoutTarget {
    bool previewShown = false;
    double height = 0;
  };

  void notify(Field field);
  void startUpWork();
  void prepareForFirstSearch(WorkHolds::Hold startingUp);
  void planningPrepared();
  void followMailSwitch();
  // Builds the mail index anew in the background; `ended` once it is built or dropped.
  void rebuildMailIndex(std::function<void()> ended);
  void queryDidChange();
  void updateAtFilterSuggestions();
  void setAtFilterSuggestions(std::vector<AtFilterOption> value);
  LayoutTarget currentLayoutTarget() const;
  void applyLayout(const LayoutTarget& target);
  static double widthFor(const LayoutTarget& target);

  LauncherServices services_;
  bool animatesLayout_;
  bool layoutApplyScheduled_ = false;
  std::vector<Observer> observers_;
  // Released in the destructor; jobs coming back to the main thread test it first.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::optional<std::uint64_t> mailSwitchObserver_;  // the settings observer of the Mail switch
  std::function<void()> onDismiss_;
  std::function<void()> openSettingsWindow_;

  // The parts; they keep a reference to this view model and use it only after it is built.
  SearchDriver searchDriver_{*this};
  QuietRefresh quietRefresh_{*this};
  ActionsMenu actionsMenu_{*this};
  RenameSession renameSession_{*this};
  LauncherCommands commands_{*this};

  std::string query_;
  std::vector<ResultAction> actionsMenuItems_;
  std::string actionsMenuTitle_;
  int actionsSelectedIndex_ = 0;
  bool isRenaming_ = false;
  std::optional<std::string> confirmingRowId_;
  std::vector<AtFilterOption> atFilterSuggestions_;
  std::int64_t focusRequestToken_ = 0;
  Candidates candidates_;
  double panelHeight_ = kInitialPanelHeight;
  bool isPreviewShown_ = false;
  int selectedIndex_ = 0;
  bool previewVisible_ = false;
  std::optional<PreviewContent> previewContent_;
  std::optional<ThumbnailImage> previewThumbnail_;
  bool isSearching_ = false;
  std::string statusMessage_{kReadyStatus};
  RerankSource activeRerankSource_ = RerankSource::local;
  std::optional<std::string> detectedIntentDescription_;
};

template <class Work, class Then>
void LauncherViewModel::runOffMain(Work work, Then then) {
  std::weak_ptr<int> life = life_;
  MainLoop* mainLoop = services_.mainLoop;
  services_.runInBackground([work = std::move(work), then = std::move(then), life,
                             mainLoop]() mutable {
    auto value = work();
    mainLoop->post([then = std::move(then), value = std::move(value), life]() mutable {
      if (life.expired()) return;
      then(std::move(value));
    });
  });
}

}  // namespace mivora
