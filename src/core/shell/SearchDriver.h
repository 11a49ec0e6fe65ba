#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/runtime/Date.h"
#include "core/shell/LauncherServices.h"
#include "core/shell/PlanAnswer.h"
#include "core/shell/TaskHandle.h"
#include "core/shell/WorkHolds.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {

class LauncherViewModel;

// The launcher's search road, from the typed text to the painted rows: the search generation,
// the tasks a newer search cancels, the plan and keywords of the search on screen, the rows
// pinned above the ranked ones, and the stage timings. Each `performSearch` call moves
// between the main thread and its waits as a `SearchRun` (SearchRun.h) and publishes
// through the view model that owns the driver.
//
// Threads: main thread only; work off the main thread goes through the view model's
// `runOffMain` and every stage tests the generation it started with after each wait.
class SearchDriver {
 public:
  using Candidates = std::vector<SearchCandidate>;
  using Task = std::shared_ptr<TaskHandle>;

  struct Stage {
    std::string stage;
    std::int64_t ms = 0;
    friend bool operator==(const Stage&, const Stage&) = default;
  };

  explicit SearchDriver(LauncherViewModel& model);
  ~SearchDriver();
  SearchDriver(const SearchDriver&) = delete;
  SearchDriver& operator=(const SearchDriver&) = delete;

  // --- What the search on screen left behind, for the views, diagnostics and tests ---
  std::uint64_t generation() const { return generation_; }
  // The newest search whose call has ended, painted or stopped.
  std::uint64_t endedGeneration() const { return endedGeneration_; }
  // Whether the search on screen has ended with every late step of it (see `holdSettling`):
  // nothing it started will change the rows or the status line any more. Before the first
  // search, whether the launcher's start-up work has ended.
  bool isSettled() const {
    return endedGeneration_ == generation_ && !lateSteps_.isHeld(generation_);
  }
  // Taken by a late step of the search on screen, one that may still change its rows or status
  // after its call has ended (the local-model rerank, the refinement of a code or mail plan,
  // the suggestions of an empty query), and by the start-up work before the first search.
  // The step keeps the hold until it has published or dropped what it found; it may let go of
  // it on any thread. The view model's `onSearchSettled` hears when the search settles.
  WorkHolds::Hold holdSettling() { return lateSteps_.hold(generation_); }
  const std::optional<MivoraPlan>& currentPlan() const { return currentPlan_; }
  const std::vector<std::string>& lastKeywords() const { return lastKeywords_; }
  const Candidates& pinnedCandidates() const { return pinnedCandidates_; }
  const std::vector<Stage>& debugStages() const { return debugStages_; }
  const Task& searchTask() const { return searchTask_; }
  const Task& rerankTask() const { return rerankTask_; }
  const Task& planTask() const { return planTask_; }

  // --- Starting and stopping searches ---
  // Searches the query on screen after a short debounce, or shows the suggestions of an
  // empty query; a watchdog ends a spinner that outlives its search.
  void handleQueryChange();
  // Cancels the running search and its follow-up rerank (a rename starting, say).
  void cancelSearch();
  // Cancels the running search and opens the next generation; returns it.
  std::uint64_t beginGeneration();
  // A new task for the search about to run, kept as the one a newer search cancels.
  Task startTask();
  // The search road; `planOverride` re-runs a search with a given plan (timings kept). Only
  // the text's first characters are searched (`SearchedRequest`).
  void performSearch(std::string queryText, std::uint64_t generation,
                     std::optional<MivoraPlan> planOverride, Task task);
  // Whether work started for `generation` under `task` must stop publishing.
  bool isStale(std::uint64_t generation, const Task& task) const;

  // --- Rows ---
  // Pins a row above the ranked ones of the search on screen (a prompt, a recent item).
  void pin(SearchCandidate row);
  // The list published as `candidates`: pinned rows first (each id once), grouped, capped.
  Candidates present(Candidates list) const;
  // Publishes a reordered list, keeping a selection the user moved below the first row.
  void publishReordered(Candidates list);
  // Ranks off the main thread; `done` gets the ranked list on the main thread unless the view
  // model is gone. Stopping `stop` ends the ranking early.
  void rankOffMain(Candidates candidates, SearchIntent intent, SearchContext context,
                   bool includeSemantic, std::stop_token stop,
                   std::function<void(Candidates)> done);

  // --- Stage timings ---
  // Starts the timings of a new search at `now`, forgetting the previous search's stages.
  void beginStages(Date now);
  // Appends the whole milliseconds since the search's start under the stage's name.
  void mark(const std::string& stage);

 private:
  struct SearchRun;
  using Run = std::shared_ptr<SearchRun>;

  void startSearchTask(std::uint64_t generation, std::string text);
  void startWatchdog(std::uint64_t generation);

  // The search road, step by step.
  void planSearch(const Run& run);
  void startRecentItems(const Run& run);
  void tryPurgeRoad(const Run& run);
  void paintPurgeRows(const Run& run, Candidates rows);
  void tryCodeMailRoad(const Run& run);
  void takeCodeMailAnswer(const Run& run, std::optional<PlanAnswer> answer);
  void startRefinement(const Run& run);
  void gatherContext(const Run& run);
  void fanOut(const Run& run);
  void searchFilesIfNothingAnswered(const Run& run);
  void mergeAndRank(const Run& run, Candidates fetched);
  void rankFallback(const Run& run);
  void awaitRecentItems(const Run& run);
  void paint(const Run& run);
  void handOverToFollowUps(const Run& run, bool semanticPassAhead);
  void endSearch(const Run& run);
  void tellIfSettled();
  bool stopIfStale(const Run& run);
  Candidates stamp(Candidates list, const std::optional<Url>& appUrl) const;
  const LauncherServices& services() const;

  LauncherViewModel& model_;
  std::uint64_t generation_ = 0;
  std::uint64_t endedGeneration_ = 0;
  Task searchTask_;
  Task rerankTask_;
  Task planTask_;
  std::optional<MivoraPlan> currentPlan_;
  std::vector<std::string> lastKeywords_;
  Candidates pinnedCandidates_;
  std::vector<Stage> debugStages_;
  Date stageStart_;
  WorkHolds lateSteps_;
};

}  // namespace mivora
