#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/browser/BrowserHistoryResult.h"
#include "core/model/CalendarContextResult.h"
#include "core/model/IndexPolicy.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Date.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivitySegment.h"
#include "core/store/ActivityStore.h"
#include "core/store/TabRecord.h"

namespace mivora {

// The eight functions through which contextual search reads its sources: the calendar, the
// activity history, file search, the browser history and the activity timeline. Plain
// function values, so tests put fakes in their place and contextual search calls no service
// itself; the program's set binds the real services (`src/app/context/LiveContextReaders`).
//
// Every reader blocks its caller until it answers, may be called from any thread and never
// fails: a source problem is an empty list or a notice inside the answer. The four service
// readers take the caller's stop token; the timeline readers answer fast and do not.
struct ContextSourceReaders {
  using Meetings = std::function<CalendarContextResult(DateInterval range, std::stop_token stop)>;
  using Activity = std::function<std::vector<MivoraActivity>(
      const std::set<std::string>& terms, const std::optional<DateInterval>& range,
      const IndexPolicy& policy, Date now, std::stop_token stop)>;
  using Files =
      std::function<std::vector<SearchCandidate>(const SearchIntent& intent, std::stop_token stop)>;
  // `browser`: a browser name to read only that browser's history; all browsers without it.
  using Visits = std::function<BrowserHistoryResult(
      DateInterval range, const std::vector<std::string>& terms, const IndexPolicy& policy,
      const std::optional<std::string>& browser, std::stop_token stop)>;
  using Segments = std::function<std::vector<ActivitySegment>(
      const std::vector<std::string>& terms, const std::optional<DateInterval>& range)>;
  using Tabs = std::function<std::vector<TabRecord>(const std::vector<DateInterval>& intervals,
                                                    const std::vector<std::string>& terms)>;
  using Frames = std::function<std::vector<ActivityFrame>(DateInterval range,
                                                          const std::vector<std::string>& terms)>;

  // The timeline store a default reader asks, taken afresh at each call.
  using TimelineStore = std::function<std::shared_ptr<ActivityStore>()>;
  // The exclusion policy the timeline readers apply, taken afresh at each call.
  using TimelinePolicy = std::function<IndexPolicy()>;

  // The limits of the timeline readers.
  static constexpr int kSegmentLimit = 200;
  static constexpr int kTabLimit = 200;
  static constexpr int kPageFrameLimit = 200;
  static constexpr int kPageFramesMatchingAnyLimit = 500;

  // The service readers answer nothing until they are bound.
  Meetings meetings = [](DateInterval, std::stop_token) { return CalendarContextResult{}; };
  Activity activity = [](const std::set<std::string>&, const std::optional<DateInterval>&,
                         const IndexPolicy&, Date,
                         std::stop_token) { return std::vector<MivoraActivity>{}; };
  Files files = [](const SearchIntent&, std::stop_token) { return std::vector<SearchCandidate>{}; };
  Visits visits = [](DateInterval, const std::vector<std::string>&, const IndexPolicy&,
                     const std::optional<std::string>&,
                     std::stop_token) { return BrowserHistoryResult{}; };
  // The timeline readers answer nothing too until they are bound (`bindTimeline`).
  Segments segments = [](const std::vector<std::string>&, const std::optional<DateInterval>&) {
    return std::vector<ActivitySegment>{};
  };
  Tabs tabs = [](const std::vector<DateInterval>&, const std::vector<std::string>&) {
    return std::vector<TabRecord>{};
  };
  Frames pageFrames = [](DateInterval, const std::vector<std::string>&) {
    return std::vector<ActivityFrame>{};
  };
  Frames pageFramesMatchingAny = pageFrames;

  // Binds the four timeline readers to the store under the policy, both taken afresh at each
  // call.
  void bindTimeline(const TimelineStore& store, const TimelinePolicy& policy);

  // The store's segments overlapping the range that hold every term, newest first, at most
  // 200, without those recorded in a project folder the policy excludes now, titled after a
  // file whose contents it hides, or one of whose frames showed a document it hides.
  static Segments timelineSegments(TimelineStore store, TimelinePolicy policy);
  // The store's tabs seen during one of the intervals holding every term, at most 200, without
  // those whose title or file address the policy hides now.
  static Tabs timelineTabs(TimelineStore store, TimelinePolicy policy);
  // The store's frames inside the range holding every term (any one with `matchingAny`),
  // newest first: at most 200 (500 with `matchingAny`) asked for, then those without a URL
  // and those whose project folder, document, title or file address the policy hides now
  // left out.
  static Frames timelinePageFrames(TimelineStore store, TimelinePolicy policy, bool matchingAny);

  // Whether a segment or frame recorded earlier may still be shown (`ContextPrivacy`): its
  // project folder and document are not excluded by the policy, nor does the document's name
  // or its title name a file whose contents it hides.
  static bool allowed(const ActivitySegment& segment, const IndexPolicy& policy);
  static bool allowed(const ActivityFrame& frame, const IndexPolicy& policy);
};

}  // namespace mivora
