#pragma once

#include <functional>
#include <memory>

#include "core/capture/ActivityHistory.h"
#include "core/files/RecentActivitySource.h"

namespace mivora {

// Recent-items search's view of the activity history: its merged evidence and timeline
// activities, reduced to when, which application and which document. The program's
// composition root hands it to recent-items search.
class HistoryRecentActivity final : public RecentActivitySource {
 public:
  // The history to search, taken afresh at each search.
  using History = std::function<std::shared_ptr<ActivityHistory>()>;

  explicit HistoryRecentActivity(History history);

  std::vector<Activity> search(const std::set<std::string>& words,
                               const std::optional<DateInterval>& range, const IndexPolicy& policy,
                               Date now) override;

 private:
  const History history_;
};

}  // namespace mivora
