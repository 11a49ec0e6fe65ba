#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/runtime/Date.h"
#include "platform/RecentlyUsedFiles.h"

namespace mivora {

class Calendar;
class Clock;
struct IndexPolicy;

// When the user last used each file under the home folder, over the last 30 days, for the
// ranker's time signal. A search never waits for it: every request answers from the cached
// map at once, and a stale map (older than 300 seconds) is refreshed in the background, one
// refresh at a time. Any thread; the state is guarded by `mutex_`, never held while reading
// the platform's list.
class LastUsedDates : public std::enable_shared_from_this<LastUsedDates> {
 public:
  using Dates = std::unordered_map<std::string, Date>;  // path → last use
  using BackgroundRunner = std::function<void(std::function<void()>)>;

  static constexpr auto kFreshness = std::chrono::seconds(300);
  static constexpr int kWindowDays = 30;

  struct Services {
    std::shared_ptr<RecentlyUsedFiles> files;
    std::shared_ptr<const Clock> clock;        // the time a refresh finishes
    std::shared_ptr<const Calendar> calendar;  // the user's days, for the window's start
    BackgroundRunner runInBackground;          // runs a refresh off the caller's thread
    std::string home;
  };

  static std::shared_ptr<LastUsedDates> make(Services services);

  // The cached map of the moment, possibly empty or stale. Starts one background refresh
  // with `policy` when none runs and the last one finished 300 seconds or more before `now`.
  Dates current(const IndexPolicy& policy, Date now);

  // Empties the cache and marks it stale; a running refresh still stores its result.
  void clear();

  // One read of the platform's list, touching no state of the service: the local files
  // inside the home folder last used since the start of the day 30 days before now, minus
  // what the policy excludes.
  Dates query(const IndexPolicy& policy) const;

 private:
  explicit LastUsedDates(Services services) : services_(std::move(services)) {}
  Date windowStart(Date now) const;
  void refresh(const IndexPolicy& policy);
  void finishRefresh(Dates dates, Date finishedAt);

  const Services services_;
  std::mutex mutex_;
  Dates dates_;                      // guarded by mutex_
  std::optional<Date> refreshedAt_;  // guarded by mutex_; nothing until a refresh finished
  bool refreshing_ = false;          // guarded by mutex_
};

}  // namespace mivora
