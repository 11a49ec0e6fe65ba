#pragma once

#include "core/files/RecentActivitySource.h"

namespace mivora {

// Stands in for the activity history until activity capture is built: nothing was recorded.
class NoRecentActivity final : public RecentActivitySource {
 public:
  std::vector<Activity> search(const std::set<std::string>&, const std::optional<DateInterval>&,
                               const IndexPolicy&, Date) override {
    return {};
  }
};

}  // namespace mivora
