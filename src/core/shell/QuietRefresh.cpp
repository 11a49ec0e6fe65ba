#include "core/shell/QuietRefresh.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/runtime/Text.h"
#include "core/shell/IndexChangeRelevance.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/SearchDriver.h"
#include "core/understanding/planning/MivoraPlanBridge.h"

namespace mivora {
namespace {

// The same row as the user sees it: text, place, date, section and match reasons.
bool sameRow(const SearchCandidate& a, const SearchCandidate& b) {
  return a.id() == b.id() && a.type() == b.type() && a.title() == b.title() &&
         a.subtitle() == b.subtitle() && a.path() == b.path() &&
         a.modifiedAt() == b.modifiedAt() && a.metadata() == b.metadata();
}

bool sameRows(const std::vector<SearchCandidate>& a, const std::vector<SearchCandidate>& b) {
  return std::ranges::equal(a, b, sameRow);
}

// Follow-up passes reorder the painted rows; they do not make them other rows.
bool sameRowsInAnyOrder(const std::vector<SearchCandidate>& a,
                        const std::vector<SearchCandidate>& b) {
  if (a.size() != b.size()) return false;
  std::unordered_map<std::string, const SearchCandidate*> byId;
  for (const SearchCandidate& row : b) byId.emplace(row.id(), &row);
  return std::ranges::all_of(a, [&](const SearchCandidate& row) {
    const auto found = byId.find(row.id());
    return found != byId.end() && sameRow(row, *found->second);
  });
}

}  // namespace

QuietRefresh::QuietRefresh(LauncherViewModel& model) : model_(model) {}

void QuietRefresh::listenToIndexChanges() {
  if (!model_.services().indexChanges) return;
  std::weak_ptr<int> life = model_.lifeToken();
  MainLoop* mainLoop = model_.services().mainLoop;
  indexSubscription_ = IndexChangeFeed::subscribe(
      model_.services().indexChanges,
      [this, life, mainLoop](const IndexChangeFeed::Change& change) {
        mainLoop->post([this, life, change] {
          if (!life.expired()) indexDidChange(change);
        });
      });
}

void QuietRefresh::listenToCalendarReads() {
  if (!model_.services().listenToCalendarReads) return;
  std::weak_ptr<int> life = model_.lifeToken();
  MainLoop* mainLoop = model_.services().mainLoop;
  calendarSubscription_ = model_.services().listenToCalendarReads([this, life, mainLoop] {
    mainLoop->post([this, life] {
      if (life.expired() || model_.isRenaming()) return;
      if (!model_.searchDriver().currentPlan()) return;
      if (!text::trimmedWhitespace(model_.query()).empty()) scheduleRefresh();
    });
  });
}

void QuietRefresh::listenToPathsFoundGone() {
  if (!model_.services().listenToPathsFoundGone) return;
  std::weak_ptr<int> life = model_.lifeToken();
  MainLoop* mainLoop = model_.services().mainLoop;
  goneSubscription_ =
      model_.services().listenToPathsFoundGone([this, life, mainLoop](const std::string& path) {
        mainLoop->post([this, life, path] {
          if (life.expired() || model_.isRenaming()) return;
          if (text::trimmedWhitespace(model_.query()).empty()) return;
          if (std::ranges::any_of(model_.candidates(), [&](const SearchCandidate& row) {
                return row.path() && row.path()->isFileUrl() && row.path()->filePath() == path;
              })) {
            scheduleRefresh();
          }
        });
      });
}

void QuietRefresh::indexDidChange(const IndexChangeFeed::Change& change) {
  const std::optional<MivoraPlan>& plan = model_.searchDriver().currentPlan();
  if (model_.isRenaming() || !plan || text::trimmedWhitespace(model_.query()).empty()) return;
  const std::optional<ContextualMivora> contextual = contextualMivora(*plan);
  const SearchIntent intent = contextual ? contextual->intent : searchIntent(*plan);
  // Rows a command took off the list count too: an undo may bring them back.
  Candidates shown = model_.candidates();
  shown.insert(shown.end(), paintedRows_.begin(), paintedRows_.end());
  if (IndexChangeRelevance::couldMatch(change, intent, shown)) scheduleRefresh();
}

void QuietRefresh::scheduleRefresh() {
  if (refreshScheduled_) return;
  refreshScheduled_ = true;
  refreshAfterGeneration_ = model_.searchGeneration();
  model_.postToMainAfter(kRefreshPause, [this] {
    refreshScheduled_ = false;
    runScheduledRefresh();
  });
}

void QuietRefresh::runScheduledRefresh() {
  if (model_.isRenaming() || text::trimmedWhitespace(model_.query()).empty()) return;
  // A search started since the change already reads the changed index.
  if (model_.searchGeneration() != refreshAfterGeneration_) return;
  // One still running (its follow-up passes included) may have read the index before the
  // change; it is not cut short, the re-run waits for it.
  if (model_.searchDriver().endedGeneration() != model_.searchGeneration()) {
    scheduleRefresh();
    return;
  }
  refreshQuietly();
}

void QuietRefresh::refreshQuietly() {
  SearchDriver& driver = model_.searchDriver();
  const std::uint64_t generation = driver.beginGeneration();
  quietGeneration_ = generation;
  driver.performSearch(text::trimmedWhitespace(model_.query()), generation, std::nullopt,
                       driver.startTask());
}

bool QuietRefresh::isQuietRefresh(std::uint64_t generation) const {
  return quietGeneration_ == generation;
}

bool QuietRefresh::repaintQuietly(Candidates rows, std::string status) {
  if (sameRows(rows, paintedRows_) && sameRowsInAnyOrder(model_.candidates(), paintedRows_)) {
    return false;
  }
  const Candidates& shown = model_.candidates();
  const int selected = model_.selectedIndex();
  std::optional<std::string> keptId;
  if (selected >= 1 && static_cast<std::size_t>(selected) < shown.size()) {
    keptId = shown[static_cast<std::size_t>(selected)].id();
  }
  // A confirmation was for the rows that were shown; its prompt gives way to the new count.
  bool statusIsPainted = model_.statusMessage() == paintedStatus_;
  if (model_.isConfirmingPurge()) {
    model_.setConfirmingRowId(std::nullopt);
    statusIsPainted = true;
  }
  model_.setCandidates(std::move(rows));
  int index = 0;
  if (keptId) {
    const Candidates& published = model_.candidates();
    const auto found = std::ranges::find(published, *keptId, &SearchCandidate::id);
    if (found != published.end()) index = static_cast<int>(found - published.begin());
  }
  if (index != model_.selectedIndex()) model_.setSelectedIndex(index);
  if (model_.activeRerankSource() != RerankSource::local) {
    model_.setActiveRerankSource(RerankSource::local);
  }
  if (statusIsPainted && model_.statusMessage() != status) model_.setStatusMessage(status);
  paintedRows_ = model_.candidates();
  paintedStatus_ = std::move(status);
  return true;
}

void QuietRefresh::rememberPainted() {
  paintedRows_ = model_.candidates();
  paintedStatus_ = model_.statusMessage();
}

}  // namespace mivora
