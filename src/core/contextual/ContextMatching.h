#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/contextual/SemanticSimilarity.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Date.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivitySegment.h"

// The small operations that contextual search uses again and again: a time span as text, the
// latest run of work, the frames that best match a query, merging with the caller's list, and
// whether and when a candidate fits the question. Pure; any thread.
namespace mivora::ContextMatching {

// Segments further apart than this start another working session.
inline constexpr std::chrono::seconds clusterGap{1800};
// Each text of a candidate is matched by its first this many characters.
inline constexpr std::size_t fieldLimit = 4096;
// The semantic fallback compares the query with this many leading words of the item's text.
inline constexpr std::size_t semanticWordLimit = 48;
inline constexpr double semanticThreshold = 0.45;

inline constexpr std::string_view visited = "visited";
inline constexpr std::string_view copied = "copied";
inline constexpr std::string_view addedToFolder = "added to folder";
inline constexpr std::string_view modified = "modified";

// The start's clock time ("3:05 PM"), or start and end joined by an en dash ("3:05 PM–4:10 PM")
// when they lie 60 s or more apart; start always first.
std::string span(Date start, Date end);

// The leading segments (newest first) each ending at most `clusterGap` before the start of the
// one taken before it: the latest working session, newest first.
std::vector<ActivitySegment> latestCluster(std::span<const ActivitySegment> segments);

// How many of the lower-case terms (duplicates counted) begin a word of the frame's title, URL
// and text.
std::size_t frameTermHits(const ActivityFrame& frame, std::span<const std::string> loweredTerms);

// The frames with the most term hits (none when no frame has any), newest first, one per page
// (by URL, else title), at most `limit`.
std::vector<ActivityFrame> closest(std::span<const ActivityFrame> frames,
                                   std::span<const std::string> terms, std::size_t limit);

// The contextual candidates, then the baseline, keeping the first of each id.
std::vector<SearchCandidate> merge(std::vector<SearchCandidate> candidates,
                                   std::vector<SearchCandidate> baseline);

// Whether the candidate is of the kind the intent asks for and holds all its keywords, letter
// case ignored (in its title, URL, application, clipboard text or captured text; an empty
// keyword is held nowhere); a candidate seen on screen that
// misses a keyword may still pass on meaning when the fallback is allowed and `similarity` is
// available.
bool matchesTarget(const SearchCandidate& candidate, const SearchIntent& intent,
                   bool allowSemanticFallback, const SemanticSimilarity& similarity = {});
// The same, with the candidate's "localSearchText" already lower-cased (`text::lowercased`) by
// a caller that reads it again for scoring.
bool matchesTarget(const SearchCandidate& candidate, const SearchIntent& intent,
                   bool allowSemanticFallback, const SemanticSimilarity& similarity,
                   std::string_view loweredLocalText);

// The label of the candidate's own date when it lies in [range.start, range.end): "visited"
// for a web page, "copied" for a clipboard item, "added to folder" (its "addedAt") for a
// download, "modified" for another file; none otherwise.
std::optional<std::string_view> timestampEvidence(const SearchCandidate& candidate,
                                                  DateInterval range, bool download);

// The first `count` code points of the UTF-8 text.
std::string_view codePointPrefix(std::string_view utf8, std::size_t count);

// The terms canonically composed (NFC) and in code-point order, as the readers receive them.
std::vector<std::string> orderedTerms(const std::set<std::string>& terms);

}  // namespace mivora::ContextMatching
