#include "core/ranking/LastUsedDates.h"

#include "core/model/IndexPolicy.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "platform/Calendar.h"

namespace mivora {
namespace {

bool isInside(const std::string& path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return false;
  if (folder == "/") return path.starts_with('/') && path.size() > 1;
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

std::shared_ptr<LastUsedDates> LastUsedDates::make(Services services) {
  return std::shared_ptr<LastUsedDates>(new LastUsedDates(std::move(services)));
}

LastUsedDates::Dates LastUsedDates::current(const IndexPolicy& policy, Date now) {
  Dates cached;
  {
    std::lock_guard lock(mutex_);
    cached = dates_;
    if (refreshing_ || (refreshedAt_ && now - *refreshedAt_ < kFreshness)) return cached;
    refreshing_ = true;
  }
  services_.runInBackground([self = shared_from_this(), policy] { self->refresh(policy); });
  return cached;
}

// A refresh that fails stores an empty map, like a list that cannot be read, so the next
// attempt comes 300 seconds later instead of never.
void LastUsedDates::refresh(const IndexPolicy& policy) {
  Dates dates;
  try {
    dates = query(policy);
  } catch (const std::exception& error) {
    FailureReport::shared().note("last used dates", "reading them threw " + failureCause(error));
    dates.clear();
  }
  finishRefresh(std::move(dates), services_.clock->now());
}

void LastUsedDates::clear() {
  std::lock_guard lock(mutex_);
  dates_.clear();
  refreshedAt_.reset();
}

LastUsedDates::Dates LastUsedDates::query(const IndexPolicy& policy) const {
  const Date since = windowStart(services_.clock->now());
  Dates dates;
  for (RecentlyUsedFiles::FileUse& use : services_.files->uses()) {
    if (use.lastUsed < since || !isInside(use.path, services_.home)) continue;
    if (policy.excludesAnyFormOf(use.path)) continue;
    dates.insert_or_assign(std::move(use.path), use.lastUsed);
  }
  return dates;
}

Date LastUsedDates::windowStart(Date now) const {
  if (services_.calendar) {
    const auto dayInWindow = services_.calendar->adding(Calendar::Unit::day, -kWindowDays, now);
    if (dayInWindow) {
      if (const auto start = services_.calendar->startOfDay(*dayInWindow)) return *start;
    }
  }
  return now - std::chrono::hours(24 * kWindowDays);
}

void LastUsedDates::finishRefresh(Dates dates, Date finishedAt) {
  std::lock_guard lock(mutex_);
  dates_ = std::move(dates);
  refreshedAt_ = finishedAt;
  refreshing_ = false;
}

}  // namespace mivora
