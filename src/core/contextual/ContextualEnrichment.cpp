#include "core/contextual/ContextualEnrichment.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/contextual/ContextMatching.h"
#include "core/contextual/ContextPrivacy.h"
#include "core/contextual/ContextualPlan.h"
#include "platform/IcuCalendar.h"

namespace mivora::ContextualSearch {
namespace {

using Kind = ContextualMivora::Kind;

bool isOneOf(Kind kind, std::initializer_list<Kind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The question's range, else the `length` before now.
DateInterval statedOrLast(const EnrichmentCall& call, std::chrono::seconds length) {
  return call.plan.intent.timeRange.value_or(DateInterval{call.now - length, call.now});
}

ContextSearchResult baselineResult(const EnrichmentCall& call, std::string notice,
                                   std::vector<ContextDiagnostic> diagnostics = {}) {
  return ContextSearchResult{call.baseline, std::move(notice), {}, std::move(diagnostics)};
}

// The stages in their fixed order, each behind its gate. One run per call.
class Pipeline {
 public:
  Pipeline(const EnrichmentCall& call, const EnrichmentStages& stages)
      : call_(call), plan_(call.plan), options_(call.options), stages_(stages) {
    state_.notice = plan_.notice;
  }

  ContextSearchResult run() {
    workSession();
    observedActivity();
    if (plan_.kind == Kind::meeting && !options_.calendar) {
      return baselineResult(call_, std::string(kEnableCalendarNotice),
                            {ContextDiagnostic::sourceDisabled});
    }
    if (auto end = calendarMeeting()) return std::move(*end);
    previousSelection();
    period();
    if (auto end = browserContext()) return std::move(*end);
    if (call_.stop.stop_requested()) return baselineResult(call_, plan_.notice);
    if (plan_.isWebsite) {
      if (!options_.browser) {
        return baselineResult(call_, state_.notice + std::string(kEnableBrowserHistorySuffix),
                              {ContextDiagnostic::sourceDisabled});
      }
      return stages_.website(call_, state_);
    }
    if (!state_.anchorInterval || !state_.timingText) return baselineResult(call_, state_.notice);
    return stages_.evidence(call_, state_);
  }

 private:
  bool anchored() const { return state_.anchorInterval.has_value(); }
  bool hasContextTerms() const { return !plan_.contextTerms.empty(); }

  // Step 1.
  void workSession() {
    if (!options_.activity || !hasContextTerms() ||
        !isOneOf(plan_.kind, {Kind::work, Kind::apps, Kind::context})) {
      return;
    }
    const auto segments = call_.readers.segments(ContextMatching::orderedTerms(plan_.contextTerms),
                                                 statedOrLast(call_, kDefaultRange));
    stages_.workSession(call_, state_, segments);
  }

  // Step 2: (a) with context terms, (b) recent activity of context and work questions, (c) an
  // apps question without context terms, which reads nothing.
  void observedActivity() {
    if (anchored() || !options_.activity || isOneOf(plan_.kind, {Kind::meeting, Kind::browser})) {
      return;
    }
    if (hasContextTerms()) {
      readActivity(plan_.contextTerms, plan_.intent.timeRange);
    } else if (isOneOf(plan_.kind, {Kind::context, Kind::work})) {
      readActivity({}, statedOrLast(call_, kRecentActivityRange));
    } else {
      stages_.activityPeriod(call_, state_);
    }
  }

  void readActivity(const std::set<std::string>& terms, const std::optional<DateInterval>& range) {
    state_.activityObservations =
        call_.readers.activity(terms, range, options_.policy, call_.now, call_.stop);
    std::erase_if(state_.activityObservations, [this](const MivoraActivity& observation) {
      return !ContextPrivacy::allows(observation, options_.policy);
    });
    stages_.observedActivity(call_, state_, state_.activityObservations);
  }

  // Step 4.
  std::optional<ContextSearchResult> calendarMeeting() {
    if (anchored() || !options_.calendar || !isOneOf(plan_.kind, {Kind::meeting, Kind::context})) {
      return std::nullopt;
    }
    const CalendarContextResult answer =
        call_.readers.meetings(ContextualPlan::meetingRange(plan_, call_.now, call_.calendar), call_.stop);
    return stages_.calendarMeeting(call_, state_, answer);
  }

  // Step 5.
  void previousSelection() {
    if (anchored() || !call_.anchor || !isOneOf(plan_.kind, {Kind::context, Kind::work})) return;
    stages_.previousSelection(call_, state_);
  }

  // Step 6.
  void period() {
    if (plan_.kind == Kind::browser) {
      stages_.browserRange(call_, state_);
    } else if (!anchored() && plan_.intent.timeRange) {
      stages_.statedPeriod(call_, state_);
    }
  }

  // Step 7.
  std::optional<ContextSearchResult> browserContext() {
    if (anchored() || plan_.kind != Kind::context || !options_.browser || !hasContextTerms()) {
      return std::nullopt;
    }
    const BrowserHistoryResult answer =
        call_.readers.visits(statedOrLast(call_, kDefaultRange), ContextMatching::orderedTerms(plan_.contextTerms),
                             options_.policy, /*browser=*/std::nullopt, call_.stop);
    return stages_.browserContext(call_, state_, answer);
  }

  const EnrichmentCall& call_;
  const ContextualMivora& plan_;
  const ContextSourceOptions& options_;
  const EnrichmentStages& stages_;
  EnrichmentState state_;
};

// The answer without the rows the pipeline added of a file the policy hides; the caller's own
// rows stay, as a search by name may show such a file.
ContextSearchResult withoutHiddenRows(ContextSearchResult result,
                                      const std::vector<SearchCandidate>& baseline,
                                      const IndexPolicy& policy) {
  std::set<std::string> own;
  for (const SearchCandidate& candidate : baseline) own.insert(candidate.id());
  std::erase_if(result.candidates, [&](const SearchCandidate& candidate) {
    if (own.contains(candidate.id()) || ContextPrivacy::allows(candidate, policy)) return false;
    result.explanations.erase(candidate.id());
    return true;
  });
  return result;
}

std::shared_ptr<const Calendar> userCalendar() {
  std::shared_ptr<const Calendar> own = IcuCalendar::make();
  return own ? own : IcuCalendar::make("UTC");
}

}  // namespace

ContextSearchResult enrich(const ContextualMivora& plan,
                           const std::vector<SearchCandidate>& baseline,
                           std::optional<Date> anchor, const ContextSourceOptions& options,
                           Date now, const ContextSourceReaders& readers, std::stop_token stop,
                           const EnrichmentStages& stages, const Calendar* calendar) {
  std::shared_ptr<const Calendar> own;
  if (!calendar) {
    own = userCalendar();
    calendar = own.get();
  }
  const EnrichmentCall call{plan, baseline, anchor, options, now, readers, *calendar,
                            std::move(stop)};
  return withoutHiddenRows(Pipeline(call, stages).run(), baseline, options.policy);
}

}  // namespace mivora::ContextualSearch
