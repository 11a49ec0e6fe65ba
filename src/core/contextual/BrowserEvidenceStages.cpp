#include "core/contextual/BrowserEvidenceStages.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/browser/BalancedVisits.h"
#include "core/contextual/ContextCandidates.h"
#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextEvidencePass.h"
#include "core/contextual/ContextMatching.h"
#include "core/contextual/ContextualEnrichment.h"
#include "core/contextual/ContextualPlan.h"
#include "core/model/EnumText.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/MatchReasons.h"
#include "core/runtime/Text.h"

namespace mivora::BrowserEvidenceStages {
namespace {

using Candidates = std::vector<SearchCandidate>;

// The window a web question searches: the anchor, else its period, else the past week.
DateInterval websiteRange(const EnrichmentCall& call, const EnrichmentState& state) {
  if (state.anchorInterval) return *state.anchorInterval;
  return call.plan.intent.timeRange.value_or(
      DateInterval{call.now - ContextualSearch::kDefaultRange, call.now});
}

// The keywords, then (without an anchor) the anchor terms in ascending order.
std::vector<std::string> visitTerms(const EnrichmentCall& call, const EnrichmentState& state) {
  std::vector<std::string> terms = call.plan.intent.keywords;
  if (!state.anchorInterval) {
    terms.insert(terms.end(), call.plan.anchorTerms.begin(), call.plan.anchorTerms.end());
  }
  return terms;
}

Candidates visitCandidates(const EnrichmentCall& call, const EnrichmentState& state,
                           std::vector<BrowserVisit> visits) {
  if (call.plan.requestedLimit) {
    visits = BrowserHistory::balancedRecentVisits(
        std::move(visits), static_cast<std::size_t>(std::max(0, *call.plan.requestedLimit)));
  } else if (visits.size() > visitLimit) {
    visits.resize(visitLimit);
  }
  Candidates candidates;
  candidates.reserve(visits.size());
  for (const BrowserVisit& visit : visits) {
    SearchCandidate candidate = visit.candidate();
    if (state.timingText) {
      candidate.metadata().insert_or_assign(std::string(MetadataKey::contextEvidence),
                                            "visited " + *state.timingText);
      candidate = MatchReasons::adding(ContextEvidencePass::reasonTag, std::move(candidate));
    }
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// Whether the frame's application and the named one contain one another, letter case aside.
bool fromApplication(const ActivityFrame& frame, const std::optional<std::string>& application) {
  if (!application) return true;
  const std::string app = text::folded(frame.app);
  const std::string named = text::folded(*application);
  return app.find(named) != std::string::npos || named.find(app) != std::string::npos;
}

Candidates pageCandidates(const EnrichmentCall& call, const std::vector<ActivityFrame>& frames) {
  Candidates candidates;
  for (const ActivityFrame& frame : frames) {
    if (fromApplication(frame, call.plan.intent.sourceApplication)) {
      candidates.push_back(ContextualSearch::pageCandidate(frame));
    }
  }
  return candidates;
}

// Pages holding every keyword; when none does, no visit matched and the question has more
// than one keyword, the pages closest to the keywords, said so in the notice.
Candidates pages(const EnrichmentCall& call, EnrichmentState& state, DateInterval range,
                 bool anyVisit) {
  const std::vector<std::string>& keywords = call.plan.intent.keywords;
  const std::vector<ActivityFrame> frames = call.readers.pageFrames(range, keywords);
  if (!frames.empty()) return pageCandidates(call, frames);
  if (anyVisit || keywords.size() <= 1) return {};
  const std::vector<ActivityFrame> closest = ContextMatching::closest(
      call.readers.pageFramesMatchingAny(range, keywords), keywords, closestPageLimit);
  if (!closest.empty()) state.notice += closestPagesSuffix;
  return pageCandidates(call, closest);
}

Candidates tabs(const EnrichmentCall& call, const EnrichmentState& state, DateInterval range) {
  std::vector<DateInterval> intervals;
  for (const ActivitySegment& segment : state.sessionCluster) intervals.push_back(segment.interval());
  if (intervals.empty()) intervals.push_back(range);
  Candidates candidates;
  for (const TabRecord& tab : call.readers.tabs(intervals, call.plan.intent.keywords)) {
    candidates.push_back(ContextualSearch::tabCandidate(tab));
  }
  return candidates;
}

}  // namespace

std::optional<ContextSearchResult> browserContext(const EnrichmentCall& call,
                                                  EnrichmentState& state,
                                                  const BrowserHistoryResult& answer) {
  if (answer.visits.empty()) return std::nullopt;
  const BrowserVisit& newest = answer.visits.front();
  const BrowserVisit& oldest = answer.visits.back();
  if (!answer.notices.empty() || newest.date - oldest.date > burstGap) {
    return ContextSearchResult{call.baseline, std::string(scatteredNotice), {}, {}};
  }
  const MivoraMeeting span{newest.title, oldest.date, newest.date + std::chrono::seconds(1)};
  state.anchorInterval = ContextualPlan::interval(call.plan, span, call.calendar);
  state.timingText = std::string(toString(call.plan.relation)) + " recorded browser visit";
  state.notice = newest.title + " \u00b7 " + ContextDateText::mediumDateShortTime(newest.date) +
                 " \u00b7 recorded browser context";
  return std::nullopt;
}

ContextSearchResult website(const EnrichmentCall& call, EnrichmentState& state,
                            const std::function<bool()>& tabsEnabled) {
  const DateInterval range = websiteRange(call, state);
  const BrowserHistoryResult answer =
      call.readers.visits(range, visitTerms(call, state), call.options.policy,
                          call.plan.intent.sourceApplication, call.stop);
  const Candidates visits = visitCandidates(call, state, answer.visits);
  Candidates pageList;
  Candidates tabList;
  if (call.options.activity) {
    pageList = pages(call, state, range, !visits.empty());
    if (call.plan.wantsTabs || (tabsEnabled && tabsEnabled())) tabList = tabs(call, state, range);
  }
  using ContextMatching::merge;
  Candidates combined = call.plan.wantsTabs ? merge(tabList, merge(visits, pageList))
                                            : merge(pageList, merge(visits, tabList));
  if (!answer.notices.empty()) state.notice += " \u00b7 " + answer.notices.front();
  if (combined.empty()) state.notice += noVisitsSuffix;
  return ContextSearchResult{merge(std::move(combined), call.baseline), state.notice, {}, {}};
}

}  // namespace mivora::BrowserEvidenceStages
