#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/runtime/Date.h"
#include "core/understanding/analysis/AppCatalogProviding.h"
#include "platform/InstalledApplications.h"

namespace mivora {

// The installed and running applications, discovered once and then served from a cache that
// is rediscovered in the background when it is older than `kMaxAge`. Only the very first
// `apps()` waits for a discovery; later calls return the cached list at once, even a stale
// one. A discovery that finds nothing counts as done, so an empty desktop is not searched
// again on every keystroke.
class LiveAppCatalog final : public AppCatalogProviding {
 public:
  static constexpr std::chrono::seconds kMaxAge{600};

  // What the catalog needs of the world.
  struct Environment {
    std::function<std::vector<AppEntry>()> discover;
    // Runs a task on some other thread.
    std::function<void(std::function<void()>)> runInBackground;
    std::function<Date()> now;
  };

  // `discover(platform)`, the shared thread pool and `clock`.
  static Environment live(std::shared_ptr<InstalledApplications> platform,
                          std::shared_ptr<const Clock> clock);

  explicit LiveAppCatalog(Environment environment);

  // Any thread. Blocks only while nothing was discovered yet.
  std::vector<AppEntry> apps() const override;

  // Any thread. Starts one rediscovery in the background unless one is running; returns at
  // once. The cache changes when the rediscovery has finished.
  void refreshInBackground() const;

  // Any thread; slow. The applications of the platform, installed ones first, then running
  // ones that are not installed; one entry per file.
  static std::vector<AppEntry> discover(const InstalledApplications& platform);

  // The entries for the platform's applications, in that order; a file met twice gives one
  // entry. A localised name that differs from the name becomes an extra alias.
  static std::vector<AppEntry> entriesFrom(const std::vector<InstalledApplication>& installed,
                                           const std::vector<InstalledApplication>& running);

 private:
  struct State;

  Environment environment_;
  // Shared with background refreshes, which may outlive the catalog.
  std::shared_ptr<State> state_;
};

}  // namespace mivora
