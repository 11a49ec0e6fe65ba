#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/SourceMetadataKeys.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Date.h"
#include "core/understanding/analysis/AppCatalogProviding.h"
#include "platform/InstalledApplications.h"

namespace mivora {

class AppleSemanticMatcher;

// The applications as search results: the running ones first ("Running Application"), then
// the installed ones of the application catalogue ("Application") that are not running. One
// provider serves the application source, open-with and the suggestions.
//
// It neither filters nor scores: every application it knows is offered with a local score of 0
// and ranking matches them against the query. The catalogue is scanned at most once per
// `kInstalledListLifetime` while the scan finds applications; the running applications are read
// at every fetch. Any thread; its own state is touched by one call at a time.
class ApplicationCandidateProvider {
 public:
  static constexpr std::chrono::seconds kInstalledListLifetime{300};
  static constexpr std::string_view kIdPrefix = "app::";
  // The key of an installed entry without a desktop-file id: this and its name.
  static constexpr std::string_view kNameKeyPrefix = "app.";
  static constexpr std::string_view kRunningSubtitle = "Running Application";
  static constexpr std::string_view kInstalledSubtitle = "Application";
  static constexpr std::string_view kRunningMetadataKey = MetadataKey::isRunning;

  // What the provider reads.
  struct Services {
    std::shared_ptr<const AppCatalogProviding> catalogue;
    // The applications running now, in the window manager's order.
    std::function<std::vector<InstalledApplication>()> runningApplications;
    std::shared_ptr<const Clock> clock;
    // The on-device model switch, which allows the semantic warm-up.
    std::function<bool()> onDeviceModelEnabled;
    // The matcher whose sentence vectors the warm-up prepares; null for none.
    std::function<std::shared_ptr<AppleSemanticMatcher>()> semanticMatcher;
    // Starts a task in the background without waiting for it.
    std::function<void(std::function<void()>)> runDetached;
  };

  // The program's services are built in its composition root
  // (`LiveServices::applicationServices`).
  explicit ApplicationCandidateProvider(Services services);

  // Running candidates in the window manager's order, then the installed ones that are not
  // running, in catalogue order. The intent makes no difference; there is no limit.
  std::vector<SearchCandidate> fetchCandidates(const SearchIntent& intent);

  // Scans the catalogue ahead of the first search (a fresh scan is reused) and, when the
  // on-device model is switched on and the matcher has a sentence embedding, starts preparing
  // the applications' names for it in the background. Returns without waiting for that.
  void warmCache();

 private:
  using CandidateList = std::shared_ptr<const std::vector<SearchCandidate>>;

  // The installed candidates: the cached list while it is fresh and not empty, else a new scan.
  // Shared rather than copied, as every fetch reads it.
  CandidateList installedCandidates();
  std::vector<SearchCandidate> scanCatalogue() const;
  std::vector<SearchCandidate> runningCandidates() const;
  void startSemanticWarmUp(const std::vector<SearchCandidate>& installed) const;

  Services services_;
  std::mutex mutex_;
  CandidateList cachedInstalledApps_;                 // guarded by mutex_; null before a scan
  std::optional<Date> lastScanTime_;                 // guarded by mutex_
};

}  // namespace mivora
