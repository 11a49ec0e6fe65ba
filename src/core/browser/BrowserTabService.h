#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/BrowserHomes.h"
#include "core/browser/SessionTabListing.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Clock.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {

// The open tabs of the running supported browsers as search results, kept in a short-lived
// cache that one background listing at a time renews. Thread-safe; one shared instance.
class BrowserTabService {
 public:
  // A list of tab results shared by every caller that asks for the same; never null.
  using TabList = std::shared_ptr<const std::vector<SearchCandidate>>;

  // A cache younger than this is served as it is.
  static constexpr std::chrono::seconds kCacheTTL{2};
  // A cache younger than this is still served, and a listing is started behind it.
  static constexpr std::chrono::seconds kStaleTTL{30};
  // One listing reads session files for at most this long.
  static constexpr std::chrono::seconds kListingLimit{2};

  // Everything the service reaches; the program fills it in its composition root.
  struct Services {
    std::shared_ptr<const Clock> clock;
    // The supported browsers running now, with their processes when known.
    std::function<std::vector<RunningBrowser>()> runningBrowsers;
    // When a process started; nothing when unknown.
    std::function<std::optional<Date>(pid_t)> processStart;
    // Whether the browser's tabs may be read without asking anyone.
    std::function<bool(const SupportedBrowser&)> mayReadTabs;
    // The tabs switch of the settings, read on every call.
    std::function<bool()> enabled;
    std::function<BrowserHomes()> homes;
    // Runs a listing away from the caller.
    std::function<void(std::function<void()>)> runInBackground;
  };

  explicit BrowserTabService(Services services);

  // The open-tab results, filtered by browser (`filterCandidates`). Served from the cache
  // while it is younger than 2 s; up to 30 s the cache is served and one listing renews it
  // behind; otherwise the caller waits for the listing (shared with any already running).
  // `allowPrompting` defaults to whether `matching` is given; without it only browsers whose
  // tabs may be read unasked are listed. Empty with the tabs switch off. Any thread.
  // Filtered lists are kept with the cache, so a repeated call copies nothing.
  TabList fetchTabs(const std::optional<std::string>& matching = std::nullopt,
                    std::optional<bool> allowPrompting = std::nullopt);

  // The unfiltered, unprompted tabs of `fetchTabs`, whatever the tabs switch says: the activity
  // recorder reads the browser in front from them. The switch governs the tab results and the
  // recorder's snapshots of all tabs, not whether the page in front is recorded. Any thread.
  TabList tabsForRecording();

  // Starts an unprompted listing when none runs and the cache is not fresh; returns at once.
  void prefetch();

  // The tabs of one browser only: those whose browser id contains `matching` (lower-cased),
  // whose browser name contains it, or whose browser name it contains. Empty text keeps all.
  static std::vector<SearchCandidate> filterCandidates(const std::vector<SearchCandidate>& tabs,
                                                       const std::optional<std::string>& matching);

  // One listing of every running supported browser, without the cache. Blocking.
  std::vector<SearchCandidate> listRunningBrowserTabs(bool allowPrompting) const;

 private:
  using Listing = std::shared_future<TabList>;

  struct Cache {
    Date date;
    TabList candidates;
    std::map<std::string, TabList> filtered;  // by the lower-cased browser text
  };

  // The cached or a new listing, as `fetchTabs` describes, without looking at the switch.
  TabList listedTabs(const std::optional<std::string>& matching, bool prompting);

  // Under the lock: the cached tabs filtered by `matching`, made once per cache.
  TabList cachedTabs(const std::optional<std::string>& matching);

  // Under the lock: the listing running now, or a new one and the work that runs it.
  Listing startRefresh(bool allowPrompting, std::function<void()>& work);

  Services services_;
  mutable std::mutex mutex_;
  std::optional<Cache> cache_;          // guarded by mutex_
  std::optional<Listing> inFlight_;     // guarded by mutex_
};

}  // namespace mivora
