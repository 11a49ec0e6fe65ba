#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/shell/LauncherServices.h"

namespace mivora {

class LauncherViewModel;

// Quiet re-runs of the query on screen: when the file index took in a change that the rows
// could show, and after an undo put files back. A re-run looks like nothing happened unless
// its rows differ from the painted ones; then only the rows change, and the row the user
// selected stays selected. No spinner and no "Searching…" either way.
//
// Threads: main thread only; index changes are posted to it.
class QuietRefresh {
 public:
  using Candidates = std::vector<SearchCandidate>;

  // Gathers a burst of index changes (a download being written, a folder unpacked) into one
  // quiet re-run; the index itself takes changes in a few seconds after they happen.
  static constexpr std::chrono::milliseconds kRefreshPause{400};

  explicit QuietRefresh(LauncherViewModel& model);
  QuietRefresh(const QuietRefresh&) = delete;
  QuietRefresh& operator=(const QuietRefresh&) = delete;

  // Starts hearing the file index's changes, when the services have a feed.
  void listenToIndexChanges();
  // Starts hearing the ends of calendar reads, when the services tell them: a query on screen
  // may have met a calendar not read yet.
  void listenToCalendarReads();
  // Starts hearing of the paths shown by name that a check after the search found gone, when
  // the services tell them: a row on screen for one is searched away.
  void listenToPathsFoundGone();
  // Searches the query on screen again after `kRefreshPause`, which gathers a burst of calls.
  void scheduleRefresh();
  // Whether the search of `generation` is a quiet re-run.
  bool isQuietRefresh(std::uint64_t generation) const;
  // Publishes the rows of a quiet re-run where they differ from the painted ones, keeping a
  // selection the user moved below the first row and an action's message in the status line;
  // false when nothing changed. `status` is what a loud paint would show.
  bool repaintQuietly(Candidates rows, std::string status);
  // Remembers the rows and status line a search just painted, before follow-ups reorder them.
  void rememberPainted();

 private:
  void indexDidChange(const IndexChangeFeed::Change& change);
  void runScheduledRefresh();
  void refreshQuietly();

  LauncherViewModel& model_;
  IndexChangeFeed::Subscription indexSubscription_;
  std::shared_ptr<void> calendarSubscription_;
  std::shared_ptr<void> goneSubscription_;
  bool refreshScheduled_ = false;
  std::uint64_t refreshAfterGeneration_ = 0;  // the search current when the refresh was asked
  std::optional<std::uint64_t> quietGeneration_;  // the search that repaints quietly
  Candidates paintedRows_;
  std::string paintedStatus_;
};

}  // namespace mivora
