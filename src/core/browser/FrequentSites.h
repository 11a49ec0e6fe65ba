#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/browser/BrowserProfile.h"
#include "core/browser/HistoryReadLimits.h"

namespace mivora::BrowserHistory {

// A page and how often it was visited, as its browser counts.
struct FrequentSite {
  std::string url;
  std::string title;
  std::int64_t visits = 0;

  friend bool operator==(const FrequentSite&, const FrequentSite&) = default;
};

// The most-visited pages of each of the first 16 profiles, at most `limitPerProfile` each,
// all together ordered by visit count, highest first (equal counts keep profile order); the
// same page in two profiles is listed twice. A profile that cannot be read is left out
// silently. Blocking; any thread.
std::vector<FrequentSite> frequentSites(const std::vector<BrowserProfile>& profiles,
                                        std::size_t limitPerProfile,
                                        const HistoryReadLimits& limits = {});

}  // namespace mivora::BrowserHistory
