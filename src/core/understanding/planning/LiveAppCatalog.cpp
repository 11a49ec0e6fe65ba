#include "core/understanding/planning/LiveAppCatalog.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {

struct LiveAppCatalog::State {
  std::mutex lock;
  std::vector<AppEntry> cached;  // guarded by lock
  // A discovery has stored its result, even an empty one.
  bool loaded = false;           // guarded by lock
  Date loadedAt = kDistantPast;  // guarded by lock
  bool refreshing = false;       // guarded by lock

  void store(std::vector<AppEntry> entries, Date now) {
    std::lock_guard guard(lock);
    cached = std::move(entries);
    loaded = true;
    loadedAt = now;
  }
};

LiveAppCatalog::Environment LiveAppCatalog::live(std::shared_ptr<InstalledApplications> platform,
                                                 std::shared_ptr<const Clock> clock) {
  return Environment{
      .discover = [platform = std::move(platform)] { return discover(*platform); },
      .runInBackground =
          [](std::function<void()> task) { ThreadPool::shared().submit(std::move(task)); },
      .now = [clock = std::move(clock)] { return clock->now(); },
  };
}

LiveAppCatalog::LiveAppCatalog(Environment environment)
    : environment_(std::move(environment)), state_(std::make_shared<State>()) {}

std::vector<AppEntry> LiveAppCatalog::apps() const {
  std::vector<AppEntry> cached;
  bool loaded = false;
  Date loadedAt;
  {
    std::lock_guard guard(state_->lock);
    cached = state_->cached;
    loaded = state_->loaded;
    loadedAt = state_->loadedAt;
  }
  if (!loaded) {
    // Concurrent first calls may each discover; every one stores a whole list.
    auto found = environment_.discover();
    state_->store(found, environment_.now());
    return found;
  }
  if (loadedAt < environment_.now() - kMaxAge) refreshInBackground();
  return cached;
}

void LiveAppCatalog::refreshInBackground() const {
  {
    std::lock_guard guard(state_->lock);
    if (state_->refreshing) return;
    state_->refreshing = true;
  }
  environment_.runInBackground(
      [state = state_, discover = environment_.discover, now = environment_.now] {
        std::optional<std::vector<AppEntry>> found;
        try {
          found = discover();
        } catch (...) {
          // The previous list stays; the next stale `apps()` tries again.
          FailureReport::shared().note("app catalog", "discovering the applications threw");
        }
        if (found) state->store(*std::move(found), now());
        std::lock_guard guard(state->lock);
        state->refreshing = false;
      });
}

std::vector<AppEntry> LiveAppCatalog::discover(const InstalledApplications& platform) {
  return entriesFrom(platform.installed(), platform.running());
}

std::vector<AppEntry> LiveAppCatalog::entriesFrom(
    const std::vector<InstalledApplication>& installed,
    const std::vector<InstalledApplication>& running) {
  std::vector<AppEntry> entries;
  std::set<std::string, std::less<>> seenPaths;
  const auto add = [&](const InstalledApplication& application) {
    std::string path = application.path.lexically_normal().string();
    if (path.empty() || !seenPaths.insert(path).second) return;
    std::vector<std::string> extraAliases;
    if (application.localizedName && *application.localizedName != application.name) {
      extraAliases.push_back(*application.localizedName);
    }
    std::optional<std::string> bundleID;
    if (!application.id.empty()) bundleID = application.id;
    AppEntry entry = AppEntry::make(application.name, std::move(bundleID), std::move(path),
                                    application.isBrowser, extraAliases);
    if (application.genericName) entry.kindWords.push_back(*application.genericName);
    entry.kindWords.insert(entry.kindWords.end(), application.keywords.begin(),
                           application.keywords.end());
    if (application.comment) entry.kindWords.push_back(*application.comment);
    entries.push_back(std::move(entry));
  };
  for (const auto& application : installed) add(application);
  for (const auto& application : running) add(application);
  return entries;
}

}  // namespace mivora
