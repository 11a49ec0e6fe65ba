#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/CodeMailIntelligence.h"
#include "core/shell/PlanAnswer.h"
#include "core/store/MivoraStore.h"
#include "core/understanding/QueryPlan.h"

namespace mivora {

// The launcher's road for a query routed to code or to mail: it asks for a direct answer
// before the general search, pins a mail permission prompt above the general results, shows
// any other answer alone in their place, and may refine the plan on device after a pause.
//
// Main thread: `run`, `refine` and every callback. Blocking work goes to the background runner.
class CodeAndMailAnswers {
 public:
  enum class Route { code, mail };

  // The on-device refinement waits this long for the user to stop typing, and only queries
  // of at least this many words are refined.
  static constexpr std::chrono::milliseconds kRefinementDelay{400};
  static constexpr std::size_t kMinimumRefinementWords = 4;
  // Files received from the plan's people offered to the mail answer.
  static constexpr int kSavedFilesLimit = 40;

  struct Environment {
    MainLoop* mainLoop = nullptr;
    BackgroundRunner runInBackground;
    std::shared_ptr<CodeMailIntelligence> intelligence;
    std::shared_ptr<UserSettings> settings;
    // Indexed files received from the people, newest first. Blocking.
    std::function<std::vector<SearchCandidate>(const std::vector<std::string>& people, int limit)>
        savedFiles;
    std::function<std::shared_ptr<MivoraStore>()> indexStore;  // blocking
    std::function<std::vector<std::string>()> knownPeople;     // any thread
  };

  // The shared file provider, settings and code-and-mail planner, with `intelligence`.
  static Environment live(MainLoop& mainLoop, std::shared_ptr<CodeMailIntelligence> intelligence);

  struct Host {
    std::function<std::uint64_t()> searchGeneration;
    // `showPlanAnswer(_:viaModel:)`: the answer's rows alone, first row selected, spinner off,
    // order marked as the system's own, the summary as the status line.
    std::function<void(const PlanAnswer& answer, bool viaModel)> showAnswer;
  };

  // What the search does after the direct answer.
  enum class Outcome {
    noAnswer,    // the general search runs, nothing pinned
    pinned,      // the general search runs with `pinned` above its results
    shownAlone,  // the answer is shown; the search ends here
    stale,       // a newer query arrived meanwhile; the search stops
  };
  struct RoadResult {
    Outcome outcome = Outcome::noAnswer;
    std::vector<SearchCandidate> pinned;
  };

  struct Request {
    Route route = Route::code;
    std::string rawQuery;   // the plan's raw query, read by the rule planner
    std::string queryText;  // the trimmed query, counted for the refinement
    SearchIntent intent{SearchIntent::Arguments{}};
    std::uint64_t generation = 0;
  };

  CodeAndMailAnswers(Environment environment, Host host);
  // A refinement in flight is dropped.
  ~CodeAndMailAnswers();
  CodeAndMailAnswers(const CodeAndMailAnswers&) = delete;
  CodeAndMailAnswers& operator=(const CodeAndMailAnswers&) = delete;

  // Step 7 of the search: makes the rule plan, asks for the answer off the main thread, and
  // hands the outcome to `done` on the main thread. Starts the refinement unless stale.
  void run(Request request, std::function<void(RoadResult)> done);

  // Replaces the running refinement (the only thing that cancels it). Starts a new one only
  // when the planner can refine, the plan is specialised and the query has four words or more.
  void refine(const std::string& queryText, const QueryPlan& rules, const SearchIntent& intent,
              std::uint64_t generation);

  // The rule plan of the query for the route, with the planner's known people.
  QueryPlan rulePlan(Route route, const std::string& rawQuery) const;

  // `planAnswer(_:intent:)`; blocking, any thread.
  std::optional<PlanAnswer> answer(const QueryPlan& plan, const SearchIntent& intent) const;

  // Every row is a system toggle (an empty answer counts as one): the answer is a permission
  // prompt to pin, not a list to show alone.
  static bool isPermissionPrompt(const PlanAnswer& answer);

 private:
  struct State;
  static void continueRefinement(const std::shared_ptr<State>& state, std::uint64_t job,
                                 std::string queryText, QueryPlan rules, SearchIntent intent,
                                 std::uint64_t generation);

  std::shared_ptr<State> state_;
};

}  // namespace mivora
