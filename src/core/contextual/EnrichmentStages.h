#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/browser/BrowserHistoryResult.h"
#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/EnrichmentCall.h"
#include "core/contextual/EnrichmentState.h"
#include "core/model/CalendarContextResult.h"
#include "core/model/MivoraActivity.h"
#include "core/store/ActivitySegment.h"

namespace mivora {

// The stages of an enrichment call, in the order the pipeline runs them
// (`ContextualSearch::enrich`). The pipeline evaluates every gate, makes the reads whose
// arguments it fixes (the work-session segments, the observed activity, the meetings, the
// browser-context visits) and hands their answers to the stage; the website path and the
// file-evidence stage read through `call.readers` themselves. A stage may end the call by
// answering a result; no reader runs after that.
//
// A default-made set finds nothing: no anchor is set, so every question that passes the
// early exits ends without an anchor. `standard()` is the set the program uses.
struct EnrichmentStages {
  // Reads the answer of one read and updates the state.
  template <typename Answer>
  using Reading = std::function<void(const EnrichmentCall&, EnrichmentState&, const Answer&)>;
  // Reads the answer of one read; may end the call with a result.
  template <typename Answer>
  using EndingReading = std::function<std::optional<ContextSearchResult>(
      const EnrichmentCall&, EnrichmentState&, const Answer&)>;
  // Updates the state without a read of the pipeline's.
  using Step = std::function<void(const EnrichmentCall&, EnrichmentState&)>;
  // Ends the call with its result.
  using Ending = std::function<ContextSearchResult(const EnrichmentCall&, EnrichmentState&)>;

  // Step 1: the segments of the work-session read, newest first.
  Reading<std::vector<ActivitySegment>> workSession = [](auto&, auto&, auto&) {};
  // Step 2, with context terms or for context and work questions: the observed activity,
  // newest first (already stored as the state's activity observations).
  Reading<std::vector<MivoraActivity>> observedActivity = [](auto&, auto&, auto&) {};
  // Step 2 for an apps question without context terms: no read is made.
  Step activityPeriod = [](auto&, auto&) {};
  // Step 4: the meetings of the plan's meeting range.
  EndingReading<CalendarContextResult> calendarMeeting =
      [](auto&, auto&, auto&) { return std::optional<ContextSearchResult>(); };
  // Step 5: the time of a previous selection (`call.anchor`).
  Step previousSelection = [](auto&, auto&) {};
  // Step 6 for browser questions.
  Step browserRange = [](auto&, auto&) {};
  // Step 6 for the other questions with a stated period.
  Step statedPeriod = [](auto&, auto&) {};
  // Step 7: the visits matching the context terms.
  EndingReading<BrowserHistoryResult> browserContext =
      [](auto&, auto&, auto&) { return std::optional<ContextSearchResult>(); };
  // Step 9: the website path, browser history allowed. Finding nothing: the baseline and the
  // current notice.
  Ending website = [](const EnrichmentCall& call, EnrichmentState& state) {
    return ContextSearchResult{call.baseline, state.notice, {}, {}};
  };
  // Steps 10 and 11: file evidence in the anchor interval and the result's assembly. Finding
  // nothing: the baseline, the notice ending in " · no item timestamps matched" and
  // `noEvidence`.
  Ending evidence = [](const EnrichmentCall& call, EnrichmentState& state) {
    return ContextSearchResult{call.baseline, state.notice + " \u00b7 no item timestamps matched",
                               {}, {ContextDiagnostic::noEvidence}};
  };

  // The program's stages.
  static EnrichmentStages standard();
};

}  // namespace mivora
