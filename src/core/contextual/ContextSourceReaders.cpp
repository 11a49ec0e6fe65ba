#include "core/contextual/ContextSourceReaders.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "core/model/UserSettings.h"

namespace mivora {
namespace {

bool documentAllowed(const std::string& path, const IndexPolicy& policy) {
  if (policy.excludesAnyFormOf(path)) return false;
  return !policy.hidesContent(std::filesystem::path(path).filename().string());
}

// Keeps the items `keep` accepts, in order.
template <typename Item, typename Keep>
std::vector<Item> kept(std::vector<Item> items, Keep keep) {
  std::erase_if(items, [&](const Item& item) { return !keep(item); });
  return items;
}

}  // namespace

ContextSourceReaders::TimelineStore ContextSourceReaders::sharedTimeline() {
  return [] { return ActivityStore::shared(); };
}

ContextSourceReaders::TimelinePolicy ContextSourceReaders::settingsPolicy() {
  return [] { return IndexPolicy::fromSettings(*UserSettings::shared()); };
}

bool ContextSourceReaders::allowed(const ActivitySegment& segment, const IndexPolicy& policy) {
  return !segment.projectRoot || !policy.excludesAnyFormOf(*segment.projectRoot);
}

bool ContextSourceReaders::allowed(const ActivityFrame& frame, const IndexPolicy& policy) {
  if (frame.projectRoot && policy.excludesAnyFormOf(*frame.projectRoot)) return false;
  return !frame.documentPath || documentAllowed(*frame.documentPath, policy);
}

ContextSourceReaders::Segments ContextSourceReaders::timelineSegments(TimelineStore store,
                                                                      TimelinePolicy policy) {
  return [store = std::move(store), policy = std::move(policy)](
             const std::vector<std::string>& terms, const std::optional<DateInterval>& range) {
    const IndexPolicy current = policy();
    return kept(store()->segments(range, terms, kSegmentLimit),
                [&](const ActivitySegment& segment) { return allowed(segment, current); });
  };
}

ContextSourceReaders::Tabs ContextSourceReaders::timelineTabs(TimelineStore store) {
  return [store = std::move(store)](const std::vector<DateInterval>& intervals,
                                    const std::vector<std::string>& terms) {
    return store()->tabs(intervals, terms, kTabLimit);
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
