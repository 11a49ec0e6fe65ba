#include "core/contextual/ContextSourceReaders.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/contextual/ContextPrivacy.h"

namespace mivora {
namespace {

// Keeps the items `keep` accepts, in order.
template <typename Item, typename Keep>
std::vector<Item> kept(std::vector<Item> items, Keep keep) {
  std::erase_if(items, [&](const Item& item) { return !keep(item); });
  return items;
}

// At most this many frames are read to tell the segments that showed a hidden document.
constexpr int kSegmentFrameLimit = 10'000;

// The segments among these one of whose frames showed what the policy hides now: a segment
// keeps its first title, not its documents.
std::set<std::int64_t> hiddenSegments(ActivityStore& store,
                                      const std::vector<ActivitySegment>& segments,
                                      const IndexPolicy& policy) {
  std::set<std::int64_t> hidden;
  if (segments.empty()) return hidden;
  Date from = segments.front().start;
  Date to = segments.front().end;
  for (const ActivitySegment& segment : segments) {
    from = std::min(from, segment.start);
    to = std::max({to, segment.start, segment.end});
  }
  for (const ActivityFrame& frame :
       store.frames(DateInterval{from, to}, {}, false, {}, kSegmentFrameLimit)) {
    if (!ContextPrivacy::allows(frame, policy)) hidden.insert(frame.segmentID);
  }
  return hidden;
}

}  // namespace

void ContextSourceReaders::bindTimeline(const TimelineStore& store, const TimelinePolicy& policy) {
  segments = timelineSegments(store, policy);
  tabs = timelineTabs(store, policy);
  pageFrames = timelinePageFrames(store, policy, /*matchingAny=*/false);
  pageFramesMatchingAny = timelinePageFrames(store, policy, /*matchingAny=*/true);
}

bool ContextSourceReaders::allowed(const ActivitySegment& segment, const IndexPolicy& policy) {
  return ContextPrivacy::allows(segment, policy);
}

bool ContextSourceReaders::allowed(const ActivityFrame& frame, const IndexPolicy& policy) {
  return ContextPrivacy::allows(frame, policy);
}

ContextSourceReaders::Segments ContextSourceReaders::timelineSegments(TimelineStore store,
                                                                      TimelinePolicy policy) {
  return [store = std::move(store), policy = std::move(policy)](
             const std::vector<std::string>& terms, const std::optional<DateInterval>& range) {
    const IndexPolicy current = policy();
    const std::shared_ptr<ActivityStore> timeline = store();
    std::vector<ActivitySegment> segments = timeline->segments(range, terms, kSegmentLimit);
    const std::set<std::int64_t> hidden = hiddenSegments(*timeline, segments, current);
    return kept(std::move(segments), [&](const ActivitySegment& segment) {
      return !hidden.contains(segment.id) && allowed(segment, current);
    });
  };
}

ContextSourceReaders::Tabs ContextSourceReaders::timelineTabs(TimelineStore store,
                                                              TimelinePolicy policy) {
  return [store = std::move(store), policy = std::move(policy)](
             const std::vector<DateInterval>& intervals, const std::vector<std::string>& terms) {
    const IndexPolicy current = policy();
    return kept(store()->tabs(intervals, terms, kTabLimit),
                [&](const TabRecord& tab) { return ContextPrivacy::allows(tab, current); });
  };
}

ContextSourceReaders::Frames ContextSourceReaders::timelinePageFrames(TimelineStore store,
                                                                      TimelinePolicy policy,
                                                                      bool matchingAny) {
  const int limit = matchingAny ? kPageFramesMatchingAnyLimit : kPageFrameLimit;
  return [store = std::move(store), policy = std::move(policy), matchingAny, limit](
             DateInterval range, const std::vector<std::string>& terms) {
    const IndexPolicy current = policy();
    return kept(store()->frames(range, terms, matchingAny, /*hosts=*/{}, limit),
                [&](const ActivityFrame& frame) {
                  return frame.url.has_value() && allowed(frame, current);
                });
  };
}

}  // namespace mivora
