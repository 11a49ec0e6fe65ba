#pragma once

// The one observable object behind the launcher panel: the query, the rows, the selection, the
// status line, the preview and actions-menu state, the work it runs for each search, and the
// panel geometry it asks the window to take. Headless: the panel's views and the evaluation
// mode read the same fields.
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
//   answers of code and mail requests and their on-device refinement (which keeps its task in
//   `planTask`). Unset: no answer, the normal search runs.
//
// What observers (the views, the evaluation mode) get: `observe` hears of every write of a
// published field after the value is stored; `onPainted` hears of each first paint of a
// search (rows, route and stage timings are then readable through the getters and
// `currentPlan` / `debugStages`); `onSearchEnded` hears when a search call ends, painted or
// stopped, with the generation it ran for.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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
#include "core/shell/LauncherServices.h"
#include "core/shell/PlanAnswer.h"
#include "core/shell/ResultAction.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/AtFilterOption.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

class LauncherViewModel {
 public:
  // The published fields, named for observers.
  enum class Field {
    query, actionsMenuItems, actionsMenuTitle, actionsSelectedIndex, isRenaming,
    isConfirmingPurge, atFilterSuggestions, focusRequestToken, candidates, panelHeight,
    isPreviewShown, selectedIndex, previewVisible, previewContent, previewThumbnail, isSearching,
    statusMessage, activeRerankSource, detectedIntentDescription
  };
  using Candidates = std::vector<SearchCandidate>;

  // A piece of running work that a newer one supersedes. Cancelling only marks it; the work
  // notices at its next stale test.
  struct TaskHandle {
    std::stop_source stop;
    void cancel() { stop.request_stop(); }
    bool isCancelled() const { return stop.stop_requested(); }
  };
  using Task = std::shared_ptr<TaskHandle>;

  struct Stage {
    std::string stage;
    std::int64_t ms = 0;
    friend bool operator==(const Stage&, const Stage&) = default;
  };

  struct MenuLevel {
    std::string title;
    std::vector<ResultAction> items;
  };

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
  // Gathers a burst of index changes (a download being written, a folder unpacked) into one
  // quiet re-run; the index itself takes changes in a few seconds after they happen.
  static constexpr std::chrono::milliseconds kRefreshPause{400};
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
  bool isConfirmingPurge() const { return isConfirmingPurge_; }
  void setIsConfirmingPurge(bool value);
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

  // --- Plain state, read and written by the launcher's own pieces ---
  std::vector<MenuLevel> actionsMenuStack;
  std::optional<SearchCandidate> actionsTarget;
  std::optional<SearchCandidate> renameTarget;
  std::string queryBeforeRename;
  std::vector<std::string> lastKeywords;
  Candidates lastSuggestions;
  Candidates pinnedCandidates;
  std::optional<MivoraPlan> currentPlan;
  std::vector<Stage> debugStages;
  Date stageStart;
  Task previewTask;
  Task suggestionsTask;
  Task searchTask;
  Task rerankTask;
  Task planTask;
  std::function<void()> onDismiss;
  // Shows the settings window; set by the application.
  std::function<void()> openSettingsWindow;

  std::uint64_t searchGeneration() const { return searchGeneration_; }
  const LauncherServices& services() const { return services_; }
  const SearchRanker& searchRanker() const { return *services_.ranker; }
  bool animatesLayout() const { return animatesLayout_; }

  // --- Derived ---
  std::optional<SearchCandidate> selectedCandidate() const;
  bool isActionsMenuOpen() const { return !actionsMenuItems_.empty(); }

  // --- Operations ---
  void setDismissHandler(std::function<void()> handler) { onDismiss = std::move(handler); }
  void requestFocus();
  void updatePanelHeight();
  // Appends the whole milliseconds since `stageStart` under the stage's name.
  void mark(const std::string& stage);
  void handleQueryChange();
  void applyAtFilter(const AtFilterOption& option);
  void updateIntentDescription(const SearchIntent& intent);
  void closeActionsMenu();
  void schedulePreview();
  void showSuggestions();

  // The search driver; `planOverride` re-runs a search with a given plan (timings kept).
  void performSearch(std::string queryText, std::uint64_t generation,
                     std::optional<MivoraPlan> planOverride, Task task);
  // The list published as `candidates`: pinned rows first (each id once), grouped, capped.
  Candidates present(Candidates list) const;
  // Publishes a reordered list, keeping a selection the user moved below the first row.
  void publishReordered(Candidates list);
  // Searches the query on screen again after a short pause that gathers a burst of calls,
  // quietly: no spinner, no "Searching…", and when the rows come out as painted nothing is
  // written at all (LauncherViewModelRefresh.cpp). Called when the file index reports a change
  // the rows could show and after an undo put files back.
  void scheduleRefresh();
  // Ranks off the main thread; `done` gets the ranked list on the main thread unless the view
  // model is gone. Stopping `stop` ends the ranking early.
  void rankOffMain(Candidates candidates, SearchIntent intent, SearchContext context,
                   bool includeSemantic, std::stop_token stop,
                   std::function<void(Candidates)> done);
  // Whether work started for `generation` under `task` must stop publishing.
  bool isStale(std::uint64_t generation, const Task& task) const;
  // Runs `work` off the main thread and `then` with its value on the main thread, unless the
  // view model is gone by then.
  template <class Work, class Then>
  void runOffMain(Work work, Then then);
  // Runs `job` on the main thread later, unless the view model is gone by then.
  void postToMain(std::function<void()> job);

  // A contextual notice that asks the user to grant something rather than describing results.
  static bool isPermissionGuidance(std::string_view text);

  // --- Commands on the shown results (LauncherViewModelCommands.cpp). Main thread; a command
  // that finds nothing to act on does nothing. ---
  void selectPrevious();
  void selectNext();
  // Return (no action: open), ⌘Return (showInFinder) and a click on a row.
  void activateSelected(std::optional<SearchAction> action = std::nullopt);
  void showSelectedInFinder();
  void handleOptionReturn();
  void handleCommandDelete();
  void toggleActionsMenu();
  // One menu level up; false when already at the top.
  bool actionsMenuBack();
  void performSelectedAction();
  std::vector<ResultAction> quickActions() const;
  void performQuickAction(const ResultAction& action);
  // What Return does to the selection; nothing when nothing is selected.
  std::optional<std::string> primaryActionTitle() const;
  void togglePreview();
  void toggleQuickLook();
  // ⌘Z; false when the key should go on to the text field (renaming) or nothing was undone.
  bool handleCommandZ();
  void dismiss();
  void openSettings();
  // Whether the result is an application that runs now.
  bool isRunning(const SearchCandidate& candidate) const;

  // --- Outcomes, rename and route learning (LauncherViewModelOutcomes.cpp) ---
  void beginRename(const SearchCandidate& candidate);
  void commitRename();
  void finishRename();
  void apply(const ActionOutcome& outcome, const std::optional<SearchCandidate>& candidate);
  void removeCandidate(const std::string& id);
  // Teaches the router the chosen result's route when the rule plan found none.
  void learnRoute(const SearchCandidate& candidate);
  // The route a choice of this result teaches; nothing for results that teach none.
  static std::optional<MivoraPlan::Route> routeLearnedFrom(const SearchCandidate& candidate);

 private:
  struct SearchRun;
  struct LayoutTarget {
    bool previewShown = false;
    double height = 0;
  };

  void notify(Field field);
  void startUpWork();
  void prepareForFirstSearch();
  void queryDidChange();
  void updateAtFilterSuggestions();
  void setAtFilterSuggestions(std::vector<AtFilterOption> value);
  void startSearchTask(std::uint64_t generation, std::string text);
  void startWatchdog(std::uint64_t generation);
  LayoutTarget currentLayoutTarget() const;
  void applyLayout(const LayoutTarget& target);
  static double widthFor(const LayoutTarget& target);

  // The search road, step by step (LauncherViewModelSearch.cpp).
  void planSearch(const std::shared_ptr<SearchRun>& run);
  void startRecentItems(const std::shared_ptr<SearchRun>& run);
  void tryPurgeRoad(const std::shared_ptr<SearchRun>& run);
  void paintPurgeRows(const std::shared_ptr<SearchRun>& run, Candidates rows);
  void tryCodeMailRoad(const std::shared_ptr<SearchRun>& run);
  void startRefinement(const std::shared_ptr<SearchRun>& run);
  void gatherContext(const std::shared_ptr<SearchRun>& run);
  void fanOut(const std::shared_ptr<SearchRun>& run);
  void searchFilesIfNothingAnswered(const std::shared_ptr<SearchRun>& run);
  void mergeAndRank(const std::shared_ptr<SearchRun>& run, Candidates fetched);
  void rankFallback(const std::shared_ptr<SearchRun>& run);
  void awaitRecentItems(const std::shared_ptr<SearchRun>& run);
  void paint(const std::shared_ptr<SearchRun>& run);
  void endSearch(const std::shared_ptr<SearchRun>& run);
  bool stopIfStale(const std::shared_ptr<SearchRun>& run);
  Candidates stamp(Candidates list, const std::optional<Url>& appUrl) const;

  // Quiet re-runs of the query on screen (LauncherViewModelRefresh.cpp).
  void subscribeToIndexChanges();
  void indexDidChange(const IndexChangeFeed::Change& change);
  void runScheduledRefresh();
  void refreshQuietly();
  bool isQuietRefresh(std::uint64_t generation) const;
  // Publishes the rows of a quiet re-run where they differ from the painted ones, keeping a
  // selection the user moved below the first row and an action's message in the status line;
  // false when nothing changed. `status` is what a loud paint would show.
  bool repaintQuietly(Candidates rows, std::string status);
  // Remembers the rows and status line a search just painted, before follow-ups reorder them.
  void rememberPainted();

  // Commands (LauncherViewModelCommands.cpp).
  void moveSelection(int step);
  void activatePurgeSummary(const SearchCandidate& summary);
  void showPurgeOutcome(const TrashOutcome& trash, bool sameSearch);
  void trashCleanUpFile(const SearchCandidate& candidate);
  void showTrashedFile(const SearchCandidate& candidate, const std::optional<TrashOutcome>& trash,
                       bool sameSearch);
  // Dispatches a clean-up row off the main thread (it scans and moves files); `shown` gets
  // its outcome on the main thread, with whether the search it started from is still shown.
  void dispatchCleanUp(const SearchCandidate& candidate, SearchAction action,
                       std::function<void(std::optional<TrashOutcome> trash, bool sameSearch)>
                           shown);
  void openChosen(const SearchCandidate& candidate, SearchAction action);
  ActionDispatcher::Outcome dispatch(const SearchCandidate& candidate, SearchAction action,
                                     std::optional<std::int64_t> rank = std::nullopt,
                                     const std::optional<std::string>& topCandidateId =
                                         std::nullopt);
  void undoNewestBatch();
  // Puts the selection on the last row when it is past the end.
  void keepSelectionInRange();

  LauncherServices services_;
  bool animatesLayout_;
  bool layoutApplyScheduled_ = false;
  std::uint64_t searchGeneration_ = 0;
  std::vector<Observer> observers_;
  // Released in the destructor; jobs coming back to the main thread test it first.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

  // Quiet re-runs.
  IndexChangeFeed::Subscription indexSubscription_;
  bool refreshScheduled_ = false;
  std::uint64_t refreshAfterGeneration_ = 0;  // the search current when the refresh was asked
  std::optional<std::uint64_t> quietGeneration_;  // the search that repaints quietly
  std::uint64_t endedGeneration_ = 0;  // the newest search whose call has ended
  Candidates paintedRows_;
  std::string paintedStatus_;

  std::string query_;
  std::vector<ResultAction> actionsMenuItems_;
  std::string actionsMenuTitle_;
  int actionsSelectedIndex_ = 0;
  bool isRenaming_ = false;
  bool isConfirmingPurge_ = false;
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
