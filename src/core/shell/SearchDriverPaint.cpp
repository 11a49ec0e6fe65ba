#include "core/shell/SearchDriver.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/ranking/ResultGrouping.h"
#include "core/runtime/Clock.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/QuietRefresh.h"
#include "core/shell/SearchRun.h"
#include "core/shell/StatusText.h"
#include "core/understanding/planning/IntentDescription.h"
#include "core/understanding/planning/MivoraPlanBridge.h"

// The search road's end: the recent items pinned when they are in, the paint of the rows, the
// hand-over to the follow-up passes, and the rows pinned above the ranked ones.

namespace mivora {
namespace {

constexpr std::size_t kPerSectionCap = 6;
constexpr std::size_t kMaxPaintedRows = 30;

}  // namespace

// --- Recent items, paint and rows ---

void SearchDriver::awaitRecentItems(const Run& run) {
  const std::shared_ptr<SearchRun::RecentItems> recent = run->recent;
  if (!recent) {
    paint(run);
    return;
  }
  auto afterRecent = [this, run, recent] {
    if (stopIfStale(run)) return;
    for (const SearchCandidate& item : recent->items) pin(item);
    if (!recent->items.empty()) {
      const std::optional<RecentItemQuery> query = recentItemQuery(run->plan);
      const std::string label = query && query->category
                                    ? std::string(IntentDescription::label(*query->category))
                                    : std::string("Files");
      model_.setDetectedIntentDescription(query && query->application
                                       ? label + " \u00B7 last opened in " + *query->application
                                       : label + " \u00B7 last opened");
    }
    model_.updatePanelHeight();
    paint(run);
  };
  if (recent->finished) {
    afterRecent();
  } else {
    recent->whenFinished = std::move(afterRecent);
  }
}

// --- Paint ---

void SearchDriver::paint(const Run& run) {
  const bool semanticPassAhead = run->semantic && !run->merged.empty();
  if (model_.quietRefresh().isQuietRefresh(run->generation)) {
    Candidates rows = present(run->resultList);
    const std::size_t count = rows.size();
    if (!model_.quietRefresh().repaintQuietly(std::move(rows), StatusText::results(count))) {
      endSearch(run);  // the rows as painted: the list, its order and selection stay
      return;
    }
  } else {
    model_.setCandidates(present(run->resultList));
    model_.setSelectedIndex(0);
    model_.setIsSearching(semanticPassAhead && model_.candidates().empty());
    model_.setActiveRerankSource(RerankSource::local);
    model_.setStatusMessage(StatusText::results(model_.candidates().size()));
    model_.quietRefresh().rememberPainted();
  }
  mark("paint");
  if (model_.onPainted) model_.onPainted(run->generation);
  if (!model_.hooks.runFollowUpPasses) {
    endSearch(run);
    return;
  }
  handOverToFollowUps(run, semanticPassAhead);
}

void SearchDriver::handOverToFollowUps(const Run& run, bool semanticPassAhead) {
  LauncherViewModel::SearchHandOver handOver;
  handOver.queryText = run->queryText;
  handOver.generation = run->generation;
  handOver.task = run->task;
  handOver.planOverride = run->planOverride;
  handOver.plan = run->plan;
  handOver.intent = run->intent;
  handOver.context = run->context;
  handOver.contextual = run->contextual;
  handOver.semanticPassAhead = semanticPassAhead;
  handOver.merged = run->merged;
  handOver.resultList = run->resultList;
  handOver.openWithApp = run->openWithApp;
  std::weak_ptr<int> life = model_.lifeToken();
  model_.hooks.runFollowUpPasses(model_, std::move(handOver), [this, life, run] {
    if (!life.expired()) endSearch(run);
  });
}

void SearchDriver::pin(SearchCandidate row) { pinnedCandidates_.push_back(std::move(row)); }

SearchDriver::Candidates SearchDriver::present(Candidates list) const {
  const Date now = services().clock->now();
  if (pinnedCandidates_.empty()) {
    return ResultGrouping::group(std::move(list), kPerSectionCap, kMaxPaintedRows, now);
  }
  std::unordered_set<std::string> pinnedIds;
  Candidates combined;
  combined.reserve(pinnedCandidates_.size() + list.size());
  for (const SearchCandidate& pinned : pinnedCandidates_) {
    if (pinnedIds.insert(pinned.id()).second) combined.push_back(pinned);
  }
  for (SearchCandidate& candidate : list) {
    if (!pinnedIds.contains(candidate.id())) combined.push_back(std::move(candidate));
  }
  return ResultGrouping::group(std::move(combined), kPerSectionCap, kMaxPaintedRows, now);
}

void SearchDriver::publishReordered(Candidates list) {
  const Candidates& shown = model_.candidates();
  const int selected = model_.selectedIndex();
  std::optional<std::string> keptId;
  if (selected >= 1 && static_cast<std::size_t>(selected) < shown.size()) {
    keptId = shown[static_cast<std::size_t>(selected)].id();
  }
  model_.setCandidates(present(std::move(list)));
  int index = 0;
  if (keptId) {
    const Candidates& published = model_.candidates();
    for (std::size_t i = 0; i < published.size(); ++i) {
      if (published[i].id() == *keptId) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  model_.setSelectedIndex(index);
}

}  // namespace mivora
