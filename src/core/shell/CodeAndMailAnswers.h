#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/RerankResult.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/CodeMailIntelligence.h"
#include "core/shell/PlanAnswer.h"
#include "core/shell/ShellServices.h"
#include "core/shell/WorkHolds.h"
#include "core/store/MivoraStore.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// The launcher's side of a query routed to code or to mail: the direct answer of a code or
// mail plan, showing such an answer alone in place of the results, and the on-device
// refinement of the plan after a pause. The search decides between pinning an answer and
// showing it alone (`isPermissionPrompt`).
//
// Main thread: `show`, `refine` and every host callback. `answer` blocks and runs anywhere.
class CodeAndMailAnswers {
 public:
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
    // The file index the file provider owns now. Blocking.
    std::function<std::shared_ptr<MivoraStore>()> indexStore;
  };

  // The program's file provider and settings, with `intelligence`.
  static Environment live(MainLoop& mainLoop, std::shared_ptr<CodeMailIntelligence> intelligence,
                          const ShellServices& services);

  // The launcher's fields an answer shown alone writes.
  struct Host {
    std::function<std::uint64_t()> searchGeneration;
    // Writes the rows (the launcher schedules a preview and lays the panel out).
    std::function<void(std::vector<SearchCandidate>)> setCandidates;
    std::function<void(int)> setSelectedIndex;  // schedules a preview
    std::function<void(bool)> setSearching;     // lays the panel out
    std::function<void(RerankSource)> setActiveRerankSource;
    std::function<void(std::string)> setStatusMessage;
    // A hold on the settling of the launcher's search (`SearchDriver::holdSettling`), which a
    // refinement keeps until it has shown or dropped its answer. Unset: no hold.
    std::function<WorkHolds::Hold()> holdSettling;
  };

  CodeAndMailAnswers(Environment environment, Host host);
  // A refinement in flight is dropped.
  ~CodeAndMailAnswers();
  CodeAndMailAnswers(const CodeAndMailAnswers&) = delete;
  CodeAndMailAnswers& operator=(const CodeAndMailAnswers&) = delete;

  // `planAnswer(_:intent:)`: the direct answer of a mail plan (mail on) or a code plan (files
  // on); nothing for other plans or when the service has none. Blocking, any thread.
  std::optional<PlanAnswer> answer(const QueryPlan& plan, const SearchIntent& intent) const;

  // `showPlanAnswer(_:viaModel:)`: the answer's rows alone and as given, the first selected,
  // the spinner off, the order marked as the system's own, the summary as the status line.
  // `viaModel` (the answer of a refined plan) shows the same way.
  void show(const PlanAnswer& answer, bool viaModel);

  // `refinePlan(query:rules:intent:generation:)`: replaces the running refinement, the only
  // thing that cancels it. A new one starts only when the on-device planner can refine, the
  // rule plan is specialised and the query has four words or more; after the pause it shows
  // the answer of a better plan unless the search generation moved on meanwhile.
  void refine(const std::string& queryText, const QueryPlan& rules, const SearchIntent& intent,
              std::uint64_t generation);

  // Every row is a system toggle (an answer without rows counts as one): the answer is the
  // mail permission prompt, pinned above the general results rather than shown alone.
  static bool isPermissionPrompt(const PlanAnswer& answer);

 private:
  struct State;
  struct Refinement;
  static void showAlone(const Host& host, const PlanAnswer& answer);
  static void askPlanner(const std::shared_ptr<State>& state,
                         const std::shared_ptr<const Refinement>& refinement);
  static void answerRefinedPlan(const std::shared_ptr<State>& state,
                                const std::shared_ptr<const Refinement>& refinement,
                                QueryPlan refined);

  std::shared_ptr<State> state_;
};

}  // namespace mivora
