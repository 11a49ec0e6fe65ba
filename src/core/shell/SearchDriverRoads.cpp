#include "core/shell/SearchDriver.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/QuietRefresh.h"
#include "core/shell/SearchRun.h"
#include "core/shell/SearchedRequest.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

// The search road's start: the plan, the recent items asked beside the search, and the roads
// that answer without the fan-out (the downloads clean-up, code and mail answers).

namespace mivora {
namespace {

// A code or mail query needs this many words before the on-device planner may refine it.
constexpr std::size_t kRefinementMinimumWords = 4;
// The rows of the clean-up that Return moves to the Trash: the duplicates themselves.
constexpr std::string_view kPurgeDuplicatePrefix = "purge::file::";
constexpr std::string_view kPurgeStatusSuffix =
    " duplicate downloads \u00B7 Press Enter to move them to Trash";

}  // namespace

// --- Plan and special roads ---

void SearchDriver::performSearch(std::string queryText, std::uint64_t generation,
                                 std::optional<MivoraPlan> planOverride, Task task) {
  auto run = std::make_shared<SearchRun>();
  run->queryText = SearchedRequest::searchedPart(queryText);
  run->generation = generation;
  run->planOverride = std::move(planOverride);
  run->task = task ? std::move(task) : std::make_shared<TaskHandle>();
  planSearch(run);
}

void SearchDriver::planSearch(const Run& run) {
  const Date now = services().clock->now();
  if (!run->planOverride) beginStages(now);
  run->plan =
      run->planOverride ? *run->planOverride : services().plan(run->queryText, now);
  currentPlan_ = run->plan;
  run->contextual = contextualMivora(run->plan);
  run->intent = run->contextual ? run->contextual->intent : searchIntent(run->plan);
  lastKeywords_ = run->intent.keywords;
  model_.updateIntentDescription(run->intent);
  pinnedCandidates_.clear();
  startRecentItems(run);
  tryPurgeRoad(run);
}

void SearchDriver::startRecentItems(const Run& run) {
  const std::optional<RecentItemQuery> query = recentItemQuery(run->plan);
  if (!query) return;
  auto recent = std::make_shared<SearchRun::RecentItems>();
  run->recent = recent;
  auto search = services().recentItems;
  auto resolve = model_.hooks.resolveOpenWithApp;
  const IndexPolicy policy = IndexPolicy::fromSettings(*services().settings);
  const Date now = services().clock->now();
  using Found = std::pair<Candidates, std::optional<Url>>;
  model_.runOffMain(
      [search, resolve, policy, now, query = *query]() -> Found {
        Found found;
        if (search) found.first = search(query, policy, now);
        if (query.application && resolve) found.second = resolve(*query.application);
        return found;
      },
      [this, recent](Found found) {
        recent->items = stamp(std::move(found.first), found.second);
        recent->finished = true;
        if (auto then = std::move(recent->whenFinished)) then();
      });
}

void SearchDriver::tryPurgeRoad(const Run& run) {
  if (run->intent.action != SearchAction::purgeDownloads || !services().purgeCandidates) {
    tryCodeMailRoad(run);
    return;
  }
  auto purge = services().purgeCandidates;
  model_.runOffMain(
      [purge, query = run->queryText, intent = run->intent] { return purge(query, intent); },
      [this, run](Candidates rows) {
        if (stopIfStale(run)) return;
        if (rows.empty()) {
          tryCodeMailRoad(run);
          return;
        }
        paintPurgeRows(run, std::move(rows));
      });
}

void SearchDriver::paintPurgeRows(const Run& run, Candidates rows) {
  // Only the duplicates count: they are what Return moves to the Trash.
  std::size_t duplicates = 0;
  for (const SearchCandidate& row : rows) {
    if (row.id().starts_with(kPurgeDuplicatePrefix)) ++duplicates;
  }
  std::string status = std::to_string(duplicates) + std::string(kPurgeStatusSuffix);
  if (model_.quietRefresh().isQuietRefresh(run->generation)) {
    model_.quietRefresh().repaintQuietly(std::move(rows), std::move(status));
  } else {
    model_.setCandidates(std::move(rows));
    model_.setSelectedIndex(0);
    model_.setIsSearching(false);
    model_.setStatusMessage(std::move(status));
    model_.quietRefresh().rememberPainted();
  }
  endSearch(run);
}

void SearchDriver::tryCodeMailRoad(const Run& run) {
  run->codeMailRules = codeOrMailPlan(run->plan, services().codeMail->knownPeople());
  if (!run->codeMailRules) {
    gatherContext(run);
    return;
  }
  if (!model_.hooks.planAnswer) {
    startRefinement(run);
    gatherContext(run);
    return;
  }
  auto answerOf = model_.hooks.planAnswer;
  model_.runOffMain(
      [answerOf, rules = *run->codeMailRules, intent = run->intent] {
        return answerOf(rules, intent);
      },
      [this, run](std::optional<PlanAnswer> answer) {
        takeCodeMailAnswer(run, std::move(answer));
      });
}

// An answer of prompts only (a permission to grant, say) stands above the normal search's
// rows; any other answer is the search's result.
void SearchDriver::takeCodeMailAnswer(const Run& run, std::optional<PlanAnswer> answer) {
  // Mail asked beside the files ("the invoice Ben sent"): its rows join the file rows.
  if (run->codeMailRules->isMailQuery() && run->plan.route != MivoraPlan::Route::mail) {
    if (answer) {
      if (stopIfStale(run)) return;
      for (SearchCandidate& row : answer->candidates) {
        if (row.type() == SearchCandidateType::systemToggle) {
          pin(std::move(row));
        } else {
          run->besideFiles.push_back(std::move(row));
        }
      }
    }
    gatherContext(run);
    return;
  }
  if (answer) {
    if (stopIfStale(run)) return;
    const bool onlyPrompts =
        std::all_of(answer->candidates.begin(), answer->candidates.end(),
                    [](const SearchCandidate& c) {
                      return c.type() == SearchCandidateType::systemToggle;
                    });
    if (!onlyPrompts) {
      const auto& show = model_.hooks.showPlanAnswer;
      if (show) show(model_, *answer, /*viaModel=*/false);
      startRefinement(run);
      endSearch(run);
      return;
    }
    for (SearchCandidate& prompt : answer->candidates) pin(std::move(prompt));
  }
  startRefinement(run);
  gatherContext(run);
}

void SearchDriver::startRefinement(const Run& run) {
  if (planTask_) planTask_->cancel();
  const CodeMailPlanner& planner = *services().codeMail;
  if (!model_.hooks.refinePlan || !planner.isEnabled() || !planner.isModelAvailable()) return;
  if (!run->codeMailRules->isSpecialised()) return;
  if (RuleBasedPlanner::words(run->queryText).size() < kRefinementMinimumWords) return;
  model_.hooks.refinePlan(model_, run->queryText, *run->codeMailRules, run->intent,
                          run->generation);
}

}  // namespace mivora
