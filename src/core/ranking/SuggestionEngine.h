#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/UsageRecord.h"
#include "core/runtime/Date.h"

// What the launcher suggests while the query is empty: the files opened most recently, the
// applications opened most often lately, and how long ago something was opened. Pure; any
// thread.
namespace mivora::SuggestionEngine {

// A decayed frequency halves after this many days without use.
inline constexpr double kFrequencyHalfLifeDays = 14;

// At most `limit` records of the type, latest opening first (equal dates keep their order).
std::vector<UsageRecord> recent(const std::vector<UsageRecord>& records, std::string_view type,
                                std::size_t limit);

// At most `limit` records of the type whose ids are not excluded, by ln(opens + 1) halved
// every 14 days since the last opening (a future opening counts as now), highest first
// (equal scores keep their order). A negative count counts as no opening.
std::vector<UsageRecord> frequent(const std::vector<UsageRecord>& records, std::string_view type,
                                  std::size_t limit,
                                  const std::unordered_set<std::string>& excluding, Date now);

// "opened just now", "opened 5 min ago", "opened 3 h ago", "opened yesterday" (24 to 48 hours
// ago, whatever the calendar day) or "opened 4 days ago".
std::string openedPhrase(Date lastOpened, Date now);

}  // namespace mivora::SuggestionEngine
