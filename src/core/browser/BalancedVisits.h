#pragma once

#include <cstddef>
#include <vector>

#include "core/browser/BrowserVisit.h"

namespace mivora::BrowserHistory {

// At most `limit` visits, newest first, chosen so that every browser profile present gives
// its newest visit before any profile gives a second; exact duplicates are left out.
std::vector<BrowserVisit> balancedRecentVisits(std::vector<BrowserVisit> visits,
                                               std::size_t limit);

}  // namespace mivora::BrowserHistory
