#include "core/browser/BrowserTabService.h"

#include <algorithm>

#include "core/model/MetadataKey.h"
#include "core/runtime/Text.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {
BrowserTabService::BrowserTabService(Services services) : services_(std::move(services)) {}

std::vector<SearchCandidate> BrowserTabService::listRunningBrowserTabs(bool allowPrompting) const {
  const auto deadline = std::chrono::steady_clock::now() + kListingLimit;
  const auto running = services_.runningBrowsers();
  std::vector<BrowserToList> selected;
  for (const auto& browser : supportedBrowsers()) {
    const auto process = std::ranges::find(running, browser.desktopId, &RunningBrowser::desktopId);
    if (process == running.end()) continue;
    if (!allowPrompting && !services_.mayReadTabs(browser)) continue;
    std::optional<Date> started;
    if (process->pid) started = services_.processStart(*process->pid);
    selected.push_back({&browser, started});
  }
  if (selected.empty()) return {};
  const Date now = services_.clock->now();
  std::vector<SearchCandidate> candidates;
  for (const auto& tab : listSessionTabs(selected, services_.homes(), deadline)) {
    if (tab.title.empty() && tab.url.empty()) continue;
    candidates.push_back(tab.candidate(now));
  }
  return candidates;
}

BrowserTabService::Listing BrowserTabService::startRefresh(bool allowPrompting,
                                                           std::function<void()>& work) {
  if (inFlight_) return *inFlight_;
  auto promise = std::make_shared<std::promise<TabList>>();
  Listing listing = promise->get_future().share();
  inFlight_ = listing;
  work = [this, promise, allowPrompting] {
    TabList candidates = std::make_shared<const std::vector<SearchCandidate>>(
        listRunningBrowserTabs(allowPrompting));
    {
      std::lock_guard lock(mutex_);
      cache_ = Cache{services_.clock->now(), candidates, {}};
      inFlight_.reset();
    }
    promise->set_value(std::move(candidates));
  };
  return listing;
}

BrowserTabService::TabList BrowserTabService::cachedTabs(const std::optional<std::string>& matching) {
  const std::string key = matching ? text::lowercased(*matching) : std::string();
  if (key.empty()) return cache_->candidates;
  auto& filtered = cache_->filtered[key];
  if (!filtered) {
    filtered = std::make_shared<const std::vector<SearchCandidate>>(
        filterCandidates(*cache_->candidates, matching));
  }
  return filtered;
}

BrowserTabService::TabList BrowserTabService::fetchTabs(const std::optional<std::string>& matching,
                                                        std::optional<bool> allowPrompting) {
  if (!services_.enabled()) return std::make_shared<const std::vector<SearchCandidate>>();
  return listedTabs(matching, allowPrompting.value_or(matching.has_value()));
}

BrowserTabService::TabList BrowserTabService::tabsForRecording() {
  return listedTabs(std::nullopt, /*prompting=*/false);
}

BrowserTabService::TabList BrowserTabService::listedTabs(const std::optional<std::string>& matching,
                                                         bool prompting) {
  std::function<void()> work;
  Listing listing;
  {
    std::lock_guard lock(mutex_);
    if (cache_) {
      const auto age = services_.clock->now() - cache_->date;
      if (age < kCacheTTL) return cachedTabs(matching);
      if (age < kStaleTTL) {
        if (!inFlight_) startRefresh(prompting, work);
        auto served = cachedTabs(matching);
        if (work) services_.runInBackground(std::move(work));
        return served;
      }
    }
    listing = startRefresh(prompting, work);
  }
  // The caller waits for the listing, so it runs here rather than behind a busy pool.
  if (work) work();
  const TabList listed = listing.get();
  std::lock_guard lock(mutex_);
  // The cache holds this listing unless a newer one has replaced it meanwhile.
  if (cache_ && cache_->candidates == listed) return cachedTabs(matching);
  return std::make_shared<const std::vector<SearchCandidate>>(filterCandidates(*listed, matching));
}

void BrowserTabService::prefetch() {
  if (!services_.enabled()) return;
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (inFlight_) return;
    if (cache_ && services_.clock->now() - cache_->date < kCacheTTL) return;
    startRefresh(/*allowPrompting=*/false, work);
  }
  services_.runInBackground(std::move(work));
}

std::vector<SearchCandidate> BrowserTabService::filterCandidates(
    const std::vector<SearchCandidate>& tabs, const std::optional<std::string>& matching) {
  const std::string query = matching ? text::lowercased(*matching) : std::string();
  if (query.empty()) return tabs;
  std::vector<SearchCandidate> kept;
  for (const auto& tab : tabs) {
    const std::string id = text::lowercased(tab.appBundleIdentifier().value_or(""));
    const std::string name = text::lowercased(
        tab.metadataValue(std::string(MetadataKey::browserName))
            .value_or(tab.subtitle().value_or("")));
    const bool named = id.find(query) != std::string::npos ||
                       name.find(query) != std::string::npos ||
                       (!name.empty() && query.find(name) != std::string::npos);
    if (named) kept.push_back(tab);
  }
  return kept;
}

}  // namespace mivora
