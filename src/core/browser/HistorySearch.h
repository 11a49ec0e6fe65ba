#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/browser/BrowserHistoryResult.h"
#include "core/browser/BrowserProfile.h"
#include "core/browser/HistoryReadLimits.h"
#include "core/model/IndexPolicy.h"
#include "core/runtime/Date.h"

namespace mivora::BrowserHistory {

// The most visits one profile read and one search return.
inline constexpr std::size_t kRowLimit = 200;
// Without terms a search may span at most this long.
inline constexpr std::chrono::seconds kLongestTermlessRange{7 * 24 * 60 * 60};

inline constexpr std::string_view kNarrowToSevenDaysNotice =
    "Narrow browser history to seven days or less";
inline constexpr std::string_view kSearchTimeLimitNotice =
    "Browser query time limit reached; narrow the date";
inline constexpr std::string_view kNoProfilesNotice = "No readable browser profiles found";

// The visits of the first 16 profiles whose time lies in `range` (start included, end
// excluded) and whose title or address holds every term (at most 8, each cut to 64
// characters, matched without regard to ASCII letter case), newest first, at most 200.
// Every database is opened read-only and never waited on for long: a locked one is read
// again past its lock. Problems become notices, shown only when nothing was found; a profile
// in a folder the policy excludes is skipped silently. Blocking; any thread; cancelling
// returns what was collected, without a notice.
BrowserHistoryResult search(const std::vector<BrowserProfile>& profiles, DateInterval range,
                            const std::vector<std::string>& terms, const IndexPolicy& policy,
                            const CancelTest& cancelled = {},
                            const HistoryReadLimits& limits = {});

// One profile's read as `search` makes it, with the notices `search` keeps only when nothing
// was found at all. `retry` reads past the browser's lock (see `HistoryConnection`).
BrowserHistoryResult readProfile(const BrowserProfile& profile, DateInterval range,
                                 const std::vector<std::string>& terms, bool retry,
                                 const CancelTest& cancelled, const HistoryReadLimits& limits);

}  // namespace mivora::BrowserHistory
