#include "core/shell/SearchDriver.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/ranking/ResultGrouping.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/ContextualAnchors.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/QuietRefresh.h"
#include "core/shell/StatusText.h"
#include "core/understanding/planning/DynamicIntentGrounder.h"
#include "core/understanding/planning/IntentDescription.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora {
namespace {

// A burst of keystrokes within this quiet period searches only once, for its last text.
constexpr std::chrono::milliseconds kSearchDebounce{15};
// The spinner's last resort: a search still running this long after its change stops it.
constexpr std::chrono::milliseconds kSearchWatchdog{3000};

constexpr std::size_t kPerSectionCap = 6;
constexpr std::size_t kMaxPaintedRows = 30;
// Remembered files tied to the query at least this closely join the candidates.
constexpr double kAffinityFileThreshold = 0.3;
// A workspace seen longer ago than this no longer says what the user works on.
constexpr std::chrono::seconds kWorkspaceMaxAge{900};
// A code or mail query needs this many words before the on-device planner may refine it.
constexpr std::size_t kRefinementMinimumWords = 4;
// The rows of the clean-up that Return moves to the Trash: the duplicates themselves.
constexpr std::string_view kPurgeDuplicatePrefix = "purge::file::";
constexpr std::string_view kPurgeStatusSuffix =
    " duplicate downloads \u00B7 Press Enter to move them to Trash";

std::vector<SearchCandidate> firstOfEachId(std::vector<SearchCandidate> list) {
  std::unordered_set<std::string> seen;
  std::vector<SearchCandidate> unique;
  unique.reserve(list.size());
  for (SearchCandidate& candidate : list) {
    if (seen.insert(candidate.id()).second) unique.push_back(std::move(candidate));
  }
  return unique;
}

bool asksForFiles(const SearchIntent& intent) {
  return !intent.resourceType || intent.resourceType->kind == ResourceType::Kind::file;
}

}  // namespace

SearchDriver::SearchDriver(LauncherViewModel& model)
    : model_(model), stageStart_(model.services().clock->now()) {}

const LauncherServices& SearchDriver::services() const { return model_.services(); }

SearchDriver::~SearchDriver() {
  for (const Task* task : {&searchTask_, &rerankTask_, &planTask_}) {
    if (*task) (*task)->cancel();
  }
}

// --- Starting and stopping searches ---

void SearchDriver::handleQueryChange() {
  const std::uint64_t generation = beginGeneration();
  std::string text = text::trimmedWhitespace(model_.query());
  if (text.empty()) {
    if (model_.selectedIndex() != 0) model_.setSelectedIndex(0);
    if (model_.isSearching()) model_.setIsSearching(false);
    if (model_.detectedIntentDescription()) model_.setDetectedIntentDescription(std::nullopt);
    model_.showSuggestions();
    return;
  }
  if (!model_.isSearching()) model_.setIsSearching(true);
  if (model_.statusMessage() != LauncherViewModel::kSearchingStatus) {
    model_.setStatusMessage(std::string(LauncherViewModel::kSearchingStatus));
  }
  startSearchTask(generation, std::move(text));
  startWatchdog(generation);
}

void SearchDriver::cancelSearch() {
  if (searchTask_) searchTask_->cancel();
  if (rerankTask_) rerankTask_->cancel();
}

std::uint64_t SearchDriver::beginGeneration() {
  cancelSearch();
  return ++generation_;  // wraps at the top of its range
}

SearchDriver::Task SearchDriver::startTask() {
  searchTask_ = std::make_shared<TaskHandle>();
  return searchTask_;
}

void SearchDriver::startSearchTask(std::uint64_t generation, std::string text) {
  Task task = startTask();
  model_.postToMainAfter(kSearchDebounce, [this, task, generation,
                                           text = std::move(text)]() mutable {
    if (task->isCancelled()) {
      // Stopped without a newer query replacing it (a rename starting, say).
      if (generation == generation_) model_.setIsSearching(false);
      return;
    }
    performSearch(std::move(text), generation, std::nullopt, task);
  });
}

void SearchDriver::startWatchdog(std::uint64_t generation) {
  model_.postToMainAfter(kSearchWatchdog, [this, generation] {
    if (generation != generation_ || !model_.isSearching()) return;
    model_.setIsSearching(false);
    model_.setStatusMessage(StatusText::results(model_.candidates().size()));
  });
}

// One `performSearch` call as it moves between the main thread and its waits.
struct SearchDriver::SearchRun {
  // The recent-items task: runs beside the search and is awaited only before the paint.
  struct RecentItems {
    bool finished = false;
    Candidates items;
    std::function<void()> whenFinished;
  };

  std::string queryText;
  std::uint64_t generation = 0;
  std::optional<MivoraPlan> planOverride;
  Task task;
  MivoraPlan plan;
  std::optional<ContextualMivora> contextual;
  SearchIntent intent{SearchIntent::Arguments{}};
  std::shared_ptr<RecentItems> recent;
  std::optional<QueryPlan> codeMailRules;
  bool semantic = false;
  SearchContext context;
  std::optional<Url> openWithApp;
  Candidates merged;
  Candidates resultList;
  int fanOutWaits = 0;
  Candidates fetched;
  // The rows of a mail answer asked beside a file search: ranked with the files found.
  Candidates besideFiles;
};

bool SearchDriver::isStale(std::uint64_t generation, const Task& task) const {
  return (task && task->isCancelled()) || generation != generation_;
}

bool SearchDriver::stopIfStale(const Run& run) {
  if (!isStale(run->generation, run->task)) return false;
  endSearch(run);
  return true;
}

void SearchDriver::endSearch(const Run& run) {
  if (run->generation == generation_) endedGeneration_ = run->generation;
  if (run->generation == generation_ && model_.isSearching()) model_.setIsSearching(false);
  if (model_.onSearchEnded) model_.onSearchEnded(run->generation);
}

SearchDriver::Candidates SearchDriver::stamp(Candidates list,
                                             const std::optional<Url>& appUrl) const {
  if (!model_.hooks.stampOpenWithApp) return list;
  return model_.hooks.stampOpenWithApp(std::move(list), appUrl);
}

// --- Plan and special roads ---

void SearchDriver::performSearch(std::string queryText, std::uint64_t generation,
                                 std::optional<MivoraPlan> planOverride, Task task) {
  auto run = std::make_shared<SearchRun>();
  run->queryText = std::move(queryText);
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

// --- Context ---

void SearchDriver::gatherContext(const Run& run) {
  run->semantic = services().ranker->semanticActive(run->intent);
  if (run->semantic && services().prewarmSemantic) {
    services().runInBackground([prewarm = services().prewarmSemantic,
                                target = text::joined(run->intent.keywords, " ")] {
      prewarm({target});
    });
  }
  const LauncherServices& s = services();
  const bool filesOn = s.settings->filesEnabled();
  const bool learning = s.settings->learnFromChoices();
  const IndexPolicy policy = IndexPolicy::fromSettings(*s.settings);
  const bool wantsAnchor = run->contextual && !run->contextual->anchorTerms.empty() && learning;
  model_.runOffMain(
      [s, filesOn, learning, policy, wantsAnchor, query = run->queryText,
       contextual = run->contextual] {
        SearchContext context;
        const Date now = s.clock->now();
        context.frontmostAppName = s.frontmostAppName ? s.frontmostAppName() : std::nullopt;
        if (s.usageCounts) context.usageCounts = s.usageCounts();
        if (s.usageLastOpened) context.usageLastOpened = s.usageLastOpened();
        if (filesOn && s.lastUsedDates) context.lastUsedDates = s.lastUsedDates(policy, now);
        context.activeWorkspacePath =
            s.workspaces->workspace(context.frontmostAppName, now, kWorkspaceMaxAge);
        if (learning && s.queryAffinities) context.queryAffinity = s.queryAffinities(query, now);
        if (wantsAnchor && s.choiceRecords) {
          context.mivoraAnchor = s.anchors->anchor(*contextual, s.choiceRecords(), now);
        }
        context.referenceDate = now;
        return context;
      },
      [this, run](SearchContext context) {
        if (stopIfStale(run)) return;
        run->context = std::move(context);
        fanOut(run);
      });
}

// --- Fan-out, merge and rank ---

void SearchDriver::fanOut(const Run& run) {
  run->fanOutWaits = 2;
  auto joinWait = [this, run] {
    if (--run->fanOutWaits > 0) return;
    if (stopIfStale(run)) return;
    searchFilesIfNothingAnswered(run);
  };
  auto resolve = model_.hooks.resolveOpenWithApp;
  model_.runOffMain(
      [resolve, hint = run->intent.openWithAppHint]() -> std::optional<Url> {
        if (!hint || !resolve) return std::nullopt;
        return resolve(*hint);
      },
      [run, joinWait](std::optional<Url> app) {
        run->openWithApp = std::move(app);
        joinWait();
      });
  model_.runOffMain(
      [fetch = services().fetch, plan = mivoraQueryPlan(run->plan), query = run->queryText,
       context = run->context, stop = run->task->stop.get_token()] {
        return fetch ? fetch(plan, query, context, stop) : Candidates{};
      },
      [run, joinWait](Candidates fetched) {
        run->fetched = std::move(fetched);
        joinWait();
      });
}

// A fallback, not a new route: the plan stays what it was, only the intent that ranks the
// files found (and the line under the query) follows the file search.
void SearchDriver::searchFilesIfNothingAnswered(const Run& run) {
  const std::optional<MivoraPlan> files =
      run->fetched.empty() ? filesFallback(run->plan) : std::nullopt;
  if (!files || !services().fetch) {
    mergeAndRank(run, std::move(run->fetched));
    return;
  }
  model_.runOffMain(
      [fetch = services().fetch, plan = fileSearchPlan(*files), query = run->queryText,
       context = run->context, stop = run->task->stop.get_token()] {
        return fetch(plan, query, context, stop);
      },
      [this, run, intent = searchIntent(*files)](Candidates found) {
        if (stopIfStale(run)) return;
        if (!found.empty()) {
          run->intent = intent;
          model_.updateIntentDescription(run->intent);
        }
        mergeAndRank(run, std::move(found));
      });
}

void SearchDriver::mergeAndRank(const Run& run, Candidates fetched) {
  mark("retrieve");
  std::move(run->besideFiles.begin(), run->besideFiles.end(), std::back_inserter(fetched));
  run->besideFiles.clear();
  Candidates merged = firstOfEachId(std::move(fetched));
  const bool addAffinityFiles = asksForFiles(run->intent) && services().settings->filesEnabled();
  const IndexPolicy policy = IndexPolicy::fromSettings(*services().settings);
  model_.runOffMain(
      [merged = std::move(merged), addAffinityFiles, policy, fileForPath = services().fileForPath,
       affinities = run->context.queryAffinity]() mutable {
        if (!addAffinityFiles || !fileForPath) return merged;
        std::unordered_set<std::string> ids;
        for (const SearchCandidate& candidate : merged) ids.insert(candidate.id());
        for (const auto& [id, affinity] : affinities) {
          if (affinity < kAffinityFileThreshold || !id.starts_with('/')) continue;
          if (ids.contains(id) || policy.isExcluded(id)) continue;
          if (auto file = fileForPath(id)) {
            ids.insert(id);
            merged.push_back(std::move(*file));
          }
        }
        return merged;
      },
      [this, run](Candidates withFiles) {
        if (stopIfStale(run)) return;
        run->merged = std::move(withFiles);
        rankOffMain(run->merged, run->intent, run->context, /*includeSemantic=*/false,
                    run->task->stop.get_token(), [this, run](Candidates ranked) {
                      run->resultList = stamp(std::move(ranked), run->openWithApp);
                      if (stopIfStale(run)) return;
                      if (run->resultList.empty()) {
                        rankFallback(run);
                      } else {
                        awaitRecentItems(run);
                      }
                    });
      });
}

void SearchDriver::rankFallback(const Run& run) {
  std::optional<SearchIntent> fallback =
      DynamicIntentGrounder::fallback(run->queryText, run->intent, run->merged);
  if (!fallback) {
    awaitRecentItems(run);
    return;
  }
  run->intent = std::move(*fallback);
  rankOffMain(run->merged, run->intent, run->context, /*includeSemantic=*/false,
              run->task->stop.get_token(), [this, run](Candidates ranked) {
                run->resultList = stamp(std::move(ranked), run->openWithApp);
                if (stopIfStale(run)) return;
                model_.updateIntentDescription(run->intent);
                awaitRecentItems(run);
              });
}

void SearchDriver::rankOffMain(Candidates candidates, SearchIntent intent,
                               SearchContext context, bool includeSemantic, std::stop_token stop,
                               std::function<void(Candidates)> done) {
  model_.runOffMain(
      [ranker = services().ranker, candidates = std::move(candidates), intent = std::move(intent),
       context = std::move(context), includeSemantic, stop]() mutable {
        return ranker->rank(std::move(candidates), intent, context, includeSemantic, stop);
      },
      std::move(done));
}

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

// --- Stage timings ---

void SearchDriver::beginStages(Date now) {
  stageStart_ = now;
  debugStages_.clear();
}

void SearchDriver::mark(const std::string& stage) {
  const auto elapsed = services().clock->now() - stageStart_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  debugStages_.push_back(Stage{stage, static_cast<std::int64_t>(ms)});
}

}  // namespace mivora
