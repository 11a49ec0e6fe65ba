// Quiet re-runs of the query on screen: when the file index took in a change that the rows
// could show, and after an undo put files back. A re-run looks like nothing happened unless
// its rows differ from the painted ones; then only the rows change, and the row the user
// selected stays selected.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/runtime/Text.h"
#include "core/shell/IndexChangeRelevance.h"
#include "core/shell/LauncherViewModel.h"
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

void LauncherViewModel::subscribeToIndexChanges() {
  if (!services_.indexChanges) return;
  std::weak_ptr<int> life = life_;
  MainLoop* mainLoop = services_.mainLoop;
  indexSubscription_ = IndexChangeFeed::subscribe(
      services_.indexChanges, [this, life, mainLoop](const IndexChangeFeed::Change& change) {
        mainLoop->post([this, life, change] {
          if (!life.expired()) indexDidChange(change);
        });
      });
}

void LauncherViewModel::indexDidChange(const IndexChangeFeed::Change& change) {
  if (isRenaming_ || !currentPlan || text::trimmedWhitespace(query_).empty()) return;
  const std::optional<ContextualMivora> contextual = contextualMivora(*currentPlan);
  const SearchIntent intent = contextual ? contextual->intent : searchIntent(*currentPlan);
  // Rows a command took off the list count too: an undo may bring them back.
  Candidates shown = candidates_;
  shown.insert(shown.end(), paintedRows_.begin(), paintedRows_.end());
  if (IndexChangeRelevance::couldMatch(change, intent, shown)) scheduleRefresh();
}

void LauncherViewModel::scheduleRefresh() {
  if (refreshScheduled_) return;
  refreshScheduled_ = true;
  refreshAfterGeneration_ = searchGeneration_;
  std::weak_ptr<int> life = life_;
  services_.mainLoop->postAfter(kRefreshPause, [this, life] {
    if (life.expired()) return;
    refreshScheduled_ = false;
    runScheduledRefresh();
  });
}

void LauncherViewModel::runScheduledRefresh() {
  if (isRenaming_ || text::trimmedWhitespace(query_).empty()) return;
  // A search started since the change already reads the changed index.
  if (searchGeneration_ != refreshAfterGeneration_) return;
  // One still running (its follow-up passes included) may have read the index before the
  // change; it is not cut short, the re-run waits for it.
  if (endedGeneration_ != searchGeneration_) {
    scheduleRefresh();
    return;
  }
  refreshQuietly();
}

void LauncherViewModel::refreshQuietly() {
  if (searchTask) searchTask->cancel();
  if (rerankTask) rerankTask->cancel();
  const std::uint64_t generation = ++searchGeneration_;
  quietGeneration_ = generation;
  auto task = std::make_shared<TaskHandle>();
  searchTask = task;
  performSearch(text::trimmedWhitespace(query_), generation, std::nullopt, std::move(task));
}

bool LauncherViewModel::isQuietRefresh(std::uint64_t generation) const {
  return quietGeneration_ == generation;
}

bool LauncherViewModel::repaintQuietly(Candidates rows, std::string status) {
  if (sameRows(rows, paintedRows_) && sameRowsInAnyOrder(candidates_, paintedRows_)) {
    return false;
  }
  std::optional<std::string> keptId;
  if (selectedIndex_ >= 1 && static_cast<std::size_t>(selectedIndex_) < candidates_.size()) {
    keptId = candidates_[static_cast<std::size_t>(selectedIndex_)].id();
  }
  // A confirmation was for the rows that were shown; its prompt gives way to the new count.
  bool statusIsPainted = statusMessage_ == paintedStatus_;
  if (isConfirmingPurge_) {
    setIsConfirmingPurge(false);
    statusIsPainted = true;
  }
  setCandidates(std::move(rows));
  int index = 0;
  if (keptId) {
    const auto found = std::ranges::find(candidates_, *keptId, &SearchCandidate::id);
    if (found != candidates_.end()) index = static_cast<int>(found - candidates_.begin());
  }
  if (index != selectedIndex_) setSelectedIndex(index);
  if (activeRerankSource_ != RerankSource::local) setActiveRerankSource(RerankSource::local);
  if (statusIsPainted && statusMessage_ != status) setStatusMessage(status);
  paintedRows_ = candidates_;
  paintedStatus_ = std::move(status);
  return true;
}

void LauncherViewModel::rememberPainted() {
  paintedRows_ = candidates_;
  paintedStatus_ = statusMessage_;
}

}  // namespace mivora
