#include "core/capture/HistoryRecentActivity.h"

namespace mivora {

HistoryRecentActivity::HistoryRecentActivity(History history)
    : history_(std::move(history)) {}

std::vector<RecentActivitySource::Activity> HistoryRecentActivity::search(
    const std::set<std::string>& words, const std::optional<DateInterval>& range,
    const IndexPolicy& policy, Date now) {
  const std::shared_ptr<ActivityHistory> history = history_();
  std::vector<Activity> activities;
  for (const MivoraActivity& each : history->search(words, range, policy, now)) {
    activities.push_back({.date = each.date, .app = each.app, .documentPath = each.documentPath});
  }
  return activities;
}

}  // namespace mivora
