#pragma once

#include <optional>

#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidate.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivitySegment.h"
#include "core/store/TabRecord.h"

namespace mivora::ContextualSearch {

// The candidates contextual search answers with besides files: moments of the activity
// timeline, tabs open at the time and recorded work stretches. Each builder fills every field
// from one record; the evidence pass adds signals and the final score later. Pure; any thread.

// The starting scores of the builders.
inline constexpr double kPageScore = 0.85;
inline constexpr double kTabScore = 0.8;
inline constexpr double kSegmentScore = 0.95;
inline constexpr double kVisibleContentScore = 0.8;
// The summary lines a segment's preview shows.
inline constexpr std::size_t kSegmentPreviewLines = 8;

// A frame seen on screen: "frame::<id>", a web page at its host (the app without a URL).
SearchCandidate pageCandidate(const ActivityFrame& frame);
// A tab open at the time: "tabsnap::<url>", at its URL's host (the browser's name when the
// URL has none).
SearchCandidate tabCandidate(const TabRecord& tab);
// A recorded work stretch: "activity-segment::<id>", a window titled with its place.
SearchCandidate segmentCandidate(const ActivitySegment& segment);
// What a recorded frame showed, as the activity history tells it: none unless the activity is
// a window frame ("frame::…") with text.
std::optional<SearchCandidate> activityFrameCandidate(const MivoraActivity& activity);
// Whether a work segment is worth showing: at least a second long, or two frames or more.
bool isSubstantialSegment(const ActivitySegment& segment);

}  // namespace mivora::ContextualSearch
