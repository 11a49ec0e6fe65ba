#pragma once

#include <memory>

#include "core/capture/ActivityHistory.h"
#include "core/files/RecentActivitySource.h"

namespace mivora {

// Recent-items search's view of the activity history: its merged evidence and timeline
// activities, reduced to when, which application and which document. The program installs it
// at start-up (`RecentActivitySource::setShared`).
class HistoryRecentActivity final : public RecentActivitySource {
 public:
  // Over the given history; without one, the shared history at the time of each search.
  explicit HistoryRecentActivity(std::shared_ptr<ActivityHistory> history = nullptr);

  std::vector<Activity> search(const std::set<std::string>& words,
                               const std::optional<DateInterval>& range, const IndexPolicy& policy,
                               Date now) override;

 private:
  const std::shared_ptr<ActivityHistory> history_;
};

}  // namespace mivora
