#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ChoiceRecord.h"
#include "core/model/ContextualMivora.h"
#include "core/model/RerankResult.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/ContextualSearchService.h"
#include "core/shell/LocalAIHealthMonitor.h"
#include "core/shell/LocalModelReranker.h"
#include "core/shell/ShellServices.h"
#include "core/shell/WorkHolds.h"

namespace mivora {

class SearchRanker;

// The refinements that follow a search's first paint, in this order: the semantic re-rank,
// the contextual pass of a contextual request, and last the local-model rerank, which runs on
// as a task of its own after the search has ended. Each republishes through the launcher,
// which keeps a row the user selected, and marks a stage timing.
//
// A pass that finds its search stale (a newer query, or the search stopped) ends without
// publishing. Main thread: `start`, `cancelRerank` and every callback.
class FollowUpPasses {
 public:
  static constexpr std::chrono::milliseconds kContextualPause{200};
  // A top result this sure, and this far ahead of the second, keeps its place in the local
  // model's order.
  static constexpr double kKeepFirstConfidence = 0.8;
  static constexpr double kKeepFirstMargin = 0.2;
  static constexpr std::string_view kRankedByLocalAISuffix = " \u00B7 ranked by Local AI";
  static constexpr std::string_view kLocalAIBrokenSuffix =
      " \u00B7 Local AI isn't working (Ctrl+, to fix)";
  static constexpr std::string_view kStoppedWhileSearching = "It stopped while searching.";
  static constexpr std::string_view kContextSettingsChanged =
      "Context settings changed; search again";

  using RankFunction = std::function<std::vector<SearchCandidate>(
      std::vector<SearchCandidate> candidates, const SearchIntent& intent,
      const SearchContext& context, bool includeSemantic, std::stop_token stop)>;

  struct Environment {
    MainLoop* mainLoop = nullptr;
    BackgroundRunner runInBackground;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<UserSettings> settings;
    RankFunction rank;  // blocking; runs on the background runner
    std::shared_ptr<ContextualSearchService> contextual;
    std::function<std::vector<ChoiceRecord>()> choiceRecords;  // blocking
    std::shared_ptr<LocalAIHealthMonitor> health;
    std::shared_ptr<LocalModelReranker> reranker;
  };

  // The program's settings, clock and data store, the shared pool; `ranker` is the launcher's
  // own and must outlive the passes.
  static Environment live(MainLoop& mainLoop, const SearchRanker& ranker,
                          std::shared_ptr<ContextualSearchService> contextual,
                          std::shared_ptr<LocalAIHealthMonitor> health,
                          std::shared_ptr<LocalModelReranker> reranker,
                          const ShellServices& services);

  // The launcher's side.
  struct Host {
    std::function<std::uint64_t()> searchGeneration;
    // `publishReordered(_:)`: shows the list (pinned rows first, grouped), keeping a selection
    // below the first row.
    std::function<void(std::vector<SearchCandidate>)> publishReordered;
    std::function<void(bool)> setSearching;
    // The count text of the rows shown ("3 results").
    std::function<std::string()> resultsText;
    std::function<void(std::string)> setStatusMessage;
    std::function<void(std::optional<std::string>)> setIntentLine;
    std::function<void(RerankSource)> setActiveRerankSource;
    std::function<void(std::string_view stage)> mark;
    // The search call ends here (the end rule); called once per `start`. The rerank task may
    // still be running.
    std::function<void()> finished;
    // A hold on the settling of the search (`SearchDriver::holdSettling`), which the rerank
    // task keeps until it has published or dropped its order. Unset: no hold.
    std::function<WorkHolds::Hold()> holdSettling;
  };

  // What the search hands over after its first paint.
  struct Inputs {
    std::string queryText;
    std::uint64_t generation = 0;
    SearchIntent intent{SearchIntent::Arguments{}};  // the fallback intent when one was used
    SearchContext context;
    std::optional<ContextualMivora> contextual;
    bool semanticPassAhead = false;
    std::vector<SearchCandidate> mergedList;  // de-duplicated, unranked
    std::vector<SearchCandidate> resultList;  // ranked and stamped, as painted before grouping
    std::optional<Url> openWithApp;
    std::stop_token stop;  // the search task's cancellation
  };

  FollowUpPasses(Environment environment, Host host);
  // Passes and a rerank in flight are dropped.
  ~FollowUpPasses();
  FollowUpPasses(const FollowUpPasses&) = delete;
  FollowUpPasses& operator=(const FollowUpPasses&) = delete;

  void start(Inputs inputs);

  // Drops the running local-model rerank (every change of the query does this).
  void cancelRerank();

  // The list with the row of that id moved to the front; unchanged without an id, or when the
  // row is missing or already first.
  static std::vector<SearchCandidate> keeping(std::vector<SearchCandidate> candidates,
                                              const std::optional<std::string>& firstId);

  // Where the selection goes when `newRows` replace `oldRows`: a selected row below the first
  // keeps its selection at its new place; otherwise, or when it is gone, the first row.
  static int selectionAfterRepublish(const std::vector<SearchCandidate>& oldRows,
                                     int selectedIndex,
                                     const std::vector<SearchCandidate>& newRows);

  // A local order that says the local model was asked and failed, so its health is in doubt.
  // Off, a pool too small, a low best score and a paused model are ordinary outcomes.
  static bool castsDoubtOnHealth(LocalRerankReason reason);

 private:
  struct State;
  struct Run;

  std::shared_ptr<State> state_;
};

}  // namespace mivora
