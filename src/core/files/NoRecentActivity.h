#pragma once

#include "core/files/RecentActivitySource.h"

namespace mivora {

// A history where nothing was recorded.
class NoRecentActivity final : public RecentActivitySource {
 public:
  std::vector<Activity> search(const std::set<std::string>&, const std::optional<DateInterval>&,
                               const IndexPolicy&, Date) override {
    return {};
  }
};

}  // namespace mivora
