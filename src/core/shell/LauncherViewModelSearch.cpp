#include <chrono>
#include <string_view>
#include <unordered_set>

#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/ranking/ResultGrouping.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/ContextualAnchors.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/StatusText.h"
#include "core/understanding/planning/DynamicIntentGrounder.h"
#include "core/understanding/planning/IntentDescription.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora {
namespace {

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

// One `performSearch` call as it moves between the main thread and its waits.
struct LauncherViewModel::SearchRun {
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
};

bool LauncherViewModel::isStale(std::uint64_t generation, const Task& task) const {
  return (task && task->isCancelled()) || generation != searchGeneration_;
}

bool LauncherViewModel::stopIfStale(const std::shared_ptr<SearchRun>& run) {
  if (!isStale(run->generation, run->task)) return false;
  endSearch(run);
  return true;
}

void LauncherViewModel::endSearch(const std::shared_ptr<SearchRun>& run) {
  if (run->generation == searchGeneration_) endedGeneration_ = run->generation;
  if (run->generation == searchGeneration_ && isSearching_) setIsSearching(false);
  if (onSearchEnded) onSearchEnded(run->generation);
}

LauncherViewModel::Candidates LauncherViewModel::stamp(Candidates list,
                                                       const std::optional<Url>& appUrl) const {
  if (!hooks.stampOpenWithApp) return list;
  return hooks.stampOpenWithApp(std::move(list), appUrl);
}

// --- Plan and special roads ---

void LauncherViewModel::performSearch(std::string queryText, std::uint64_t generation,
                                      std::optional<MivoraPlan> planOverride, Task task) {
  auto run = std::make_shared<SearchRun>();
  run->queryText = std::move(queryText);
  run->generation = generation;
  run->planOverride = std::move(planOverride);
  run->task = task ? std::move(task) : std::make_shared<TaskHandle>();
  planSearch(run);
}

void LauncherViewModel::planSearch(const std::shared_ptr<SearchRun>& run) {
  const Date now = services_.clock->now();
  if (!run->planOverride) {
    stageStart = now;
    debugStages.clear();
  }
  run->plan = run->planOverride ? *run->planOverride : services_.plan(run->queryText, now);
  currentPlan = run->plan;
  run->contextual = contextualMivora(run->plan);
  run->intent = run->contextual ? run->contextual->intent : searchIntent(run->plan);
  lastKeywords = run->intent.keywords;
  updateIntentDescription(run->intent);
  pinnedCandidates.clear();
  startRecentItems(run);
  tryPurgeRoad(run);
}

void LauncherViewModel::startRecentItems(const std::shared_ptr<SearchRun>& run) {
  const std::optional<RecentItemQuery> query = recentItemQuery(run->plan);
  if (!query) return;
  auto recent = std::make_shared<SearchRun::RecentItems>();
  run->recent = recent;
  auto search = services_.recentItems;
  auto resolve = hooks.resolveOpenWithApp;
  const IndexPolicy policy = IndexPolicy::fromSettings(*services_.settings);
  const Date now = services_.clock->now();
  using Found = std::pair<Candidates, std::optional<Url>>;
  runOffMain(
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

void LauncherViewModel::tryPurgeRoad(const std::shared_ptr<SearchRun>& run) {
  if (run->intent.action != SearchAction::purgeDownloads || !services_.purgeCandidates) {
    tryCodeMailRoad(run);
    return;
  }
  auto purge = services_.purgeCandidates;
  runOffMain([purge, query = run->queryText, intent = run->intent] { return purge(query, intent); },
             [this, run](Candidates rows) {
               if (stopIfStale(run)) return;
               if (rows.empty()) {
                 tryCodeMailRoad(run);
                 return;
               }
               paintPurgeRows(run, std::move(rows));
             });
}

void LauncherViewModel::paintPurgeRows(const std::shared_ptr<SearchRun>& run, Candidates rows) {
  // Only the duplicates count: they are what Return moves to the Trash.
  std::size_t duplicates = 0;
  for (const SearchCandidate& row : rows) {
    if (row.id().starts_with(kPurgeDuplicatePrefix)) ++duplicates;
  }
  std::string status = std::to_string(duplicates) + std::string(kPurgeStatusSuffix);
  if (isQuietRefresh(run->generation)) {
    repaintQuietly(std::move(rows), std::move(status));
  } else {
    setCandidates(std::move(rows));
    setSelectedIndex(0);
    setIsSearching(false);
    setStatusMessage(std::move(status));
    rememberPainted();
  }
  endSearch(run);
}

void LauncherViewModel::tryCodeMailRoad(const std::shared_ptr<SearchRun>& run) {
  run->codeMailRules = codeOrMailPlan(run->plan, services_.codeMail->knownPeople());
  if (!run->codeMailRules) {
    gatherContext(run);
    return;
  }
  if (!hooks.planAnswer) {
    startRefinement(run);
    gatherContext(run);
    return;
  }
  auto answerOf = hooks.planAnswer;
  runOffMain([answerOf, rules = *run->codeMailRules,
              intent = run->intent] { return answerOf(rules, intent); },
             [this, run](std::optional<PlanAnswer> answer) {
               if (answer) {
                 if (stopIfStale(run)) return;
                 const bool onlyPrompts = std::all_of(
                     answer->candidates.begin(), answer->candidates.end(),
                     [](const SearchCandidate& c) {
                       return c.type() == SearchCandidateType::systemToggle;
                     });
                 if (!onlyPrompts) {
                   if (hooks.showPlanAnswer) hooks.showPlanAnswer(*this, *answer, false);
                   startRefinement(run);
                   endSearch(run);
                   return;
                 }
                 for (SearchCandidate& prompt : answer->candidates) {
                   pinnedCandidates.push_back(std::move(prompt));
                 }
               }
               startRefinement(run);
               gatherContext(run);
             });
}

void LauncherViewModel::startRefinement(const std::shared_ptr<SearchRun>& run) {
  if (planTask) planTask->cancel();
  const CodeMailPlanner& planner = *services_.codeMail;
  if (!hooks.refinePlan || !planner.isEnabled() || !planner.isModelAvailable()) return;
  if (!run->codeMailRules->isSpecialised()) return;
  if (RuleBasedPlanner::words(run->queryText).size() < kRefinementMinimumWords) return;
  hooks.refinePlan(*this, run->queryText, *run->codeMailRules, run->intent, run->generation);
}

// --- Context ---

void LauncherViewModel::gatherContext(const std::shared_ptr<SearchRun>& run) {
  run->semantic = services_.ranker->semanticActive(run->intent);
  if (run->semantic && services_.prewarmSemantic) {
    services_.runInBackground(
        [prewarm = services_.prewarmSemantic, target = text::joined(run->intent.keywords, " ")] {
          prewarm({target});
        });
  }
  const LauncherServices& s = services_;
  const bool filesOn = s.settings->filesEnabled();
  const bool learning = s.settings->learnFromChoices();
  const IndexPolicy policy = IndexPolicy::fromSettings(*s.settings);
  const bool wantsAnchor = run->contextual && !run->contextual->anchorTerms.empty() && learning;
  runOffMain(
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

void LauncherViewModel::fanOut(const std::shared_ptr<SearchRun>& run) {
  run->fanOutWaits = 2;
  auto joinWait = [this, run] {
    if (--run->fanOutWaits > 0) return;
    if (stopIfStale(run)) return;
    searchFilesIfNothingAnswered(run);
  };
  auto resolve = hooks.resolveOpenWithApp;
  runOffMain(
      [resolve, hint = run->intent.openWithAppHint]() -> std::optional<Url> {
        if (!hint || !resolve) return std::nullopt;
        return resolve(*hint);
      },
      [run, joinWait](std::optional<Url> app) {
        run->openWithApp = std::move(app);
        joinWait();
      });
  runOffMain(
      [fetch = services_.fetch, plan = mivoraQueryPlan(run->plan), query = run->queryText,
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
void LauncherViewModel::searchFilesIfNothingAnswered(const std::shared_ptr<SearchRun>& run) {
  const std::optional<MivoraPlan> files =
      run->fetched.empty() ? filesFallback(run->plan) : std::nullopt;
  if (!files || !services_.fetch) {
    mergeAndRank(run, std::move(run->fetched));
    return;
  }
  runOffMain(
      [fetch = services_.fetch, plan = fileSearchPlan(*files), query = run->queryText,
       context = run->context, stop = run->task->stop.get_token()] {
        return fetch(plan, query, context, stop);
      },
      [this, run, intent = searchIntent(*files)](Candidates found) {
        if (stopIfStale(run)) return;
        if (!found.empty()) {
          run->intent = intent;
          updateIntentDescription(run->intent);
        }
        mergeAndRank(run, std::move(found));
      });
}

void LauncherViewModel::mergeAndRank(const std::shared_ptr<SearchRun>& run, Candidates fetched) {
  mark("retrieve");
  Candidates merged = firstOfEachId(std::move(fetched));
  const bool addAffinityFiles = asksForFiles(run->intent) && services_.settings->filesEnabled();
  const IndexPolicy policy = IndexPolicy::fromSettings(*services_.settings);
  runOffMain(
      [merged = std::move(merged), addAffinityFiles, policy, fileForPath = services_.fileForPath,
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

void LauncherViewModel::rankFallback(const std::shared_ptr<SearchRun>& run) {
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
                updateIntentDescription(run->intent);
                awaitRecentItems(run);
              });
}

void LauncherViewModel::rankOffMain(Candidates candidates, SearchIntent intent,
                                    SearchContext context, bool includeSemantic,
                                    std::stop_token stop, std::function<void(Candidates)> done) {
  runOffMain(
      [ranker = services_.ranker, candidates = std::move(candidates), intent = std::move(intent),
       context = std::move(context), includeSemantic, stop]() mutable {
        return ranker->rank(std::move(candidates), intent, context, includeSemantic, stop);
      },
      std::move(done));
}

void LauncherViewModel::awaitRecentItems(const std::shared_ptr<SearchRun>& run) {
  const std::shared_ptr<SearchRun::RecentItems> recent = run->recent;
  if (!recent) {
    paint(run);
    return;
  }
  auto afterRecent = [this, run, recent] {
    if (stopIfStale(run)) return;
    for (const SearchCandidate& item : recent->items) pinnedCandidates.push_back(item);
    if (!recent->items.empty()) {
      const std::optional<RecentItemQuery> query = recentItemQuery(run->plan);
      const std::string label = query && query->category
                                    ? std::string(IntentDescription::label(*query->category))
                                    : std::string("Files");
      setDetectedIntentDescription(query && query->application
                                       ? label + " \u00B7 last opened in " + *query->application
                                       : label + " \u00B7 last opened");
    }
    updatePanelHeight();
    paint(run);
  };
  if (recent->finished) {
    afterRecent();
  } else {
    recent->whenFinished = std::move(afterRecent);
  }
}

// --- Paint ---

void LauncherViewModel::paint(const std::shared_ptr<SearchRun>& run) {
  const bool semanticPassAhead = run->semantic && !run->merged.empty();
  if (isQuietRefresh(run->generation)) {
    Candidates rows = present(run->resultList);
    const std::size_t count = rows.size();
    if (!repaintQuietly(std::move(rows), StatusText::results(count))) {
      endSearch(run);  // the rows as painted: the list, its order and selection stay
      return;
    }
  } else {
    setCandidates(present(run->resultList));
    setSelectedIndex(0);
    setIsSearching(semanticPassAhead && candidates_.empty());
    setActiveRerankSource(RerankSource::local);
    setStatusMessage(StatusText::results(candidates_.size()));
    rememberPainted();
  }
  mark("paint");
  if (onPainted) onPainted(run->generation);
  if (!hooks.runFollowUpPasses) {
    endSearch(run);
    return;
  }
  SearchHandOver handOver;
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
  std::weak_ptr<int> life = life_;
  hooks.runFollowUpPasses(*this, std::move(handOver), [this, life, run] {
    if (!life.expired()) endSearch(run);
  });
}

LauncherViewModel::Candidates LauncherViewModel::present(Candidates list) const {
  const Date now = services_.clock->now();
  if (pinnedCandidates.empty()) {
    return ResultGrouping::group(std::move(list), kPerSectionCap, kMaxPaintedRows, now);
  }
  std::unordered_set<std::string> pinnedIds;
  Candidates combined;
  combined.reserve(pinnedCandidates.size() + list.size());
  for (const SearchCandidate& pinned : pinnedCandidates) {
    if (pinnedIds.insert(pinned.id()).second) combined.push_back(pinned);
  }
  for (SearchCandidate& candidate : list) {
    if (!pinnedIds.contains(candidate.id())) combined.push_back(std::move(candidate));
  }
  return ResultGrouping::group(std::move(combined), kPerSectionCap, kMaxPaintedRows, now);
}

void LauncherViewModel::publishReordered(Candidates list) {
  std::optional<std::string> keptId;
  if (selectedIndex_ >= 1 && static_cast<std::size_t>(selectedIndex_) < candidates_.size()) {
    keptId = candidates_[static_cast<std::size_t>(selectedIndex_)].id();
  }
  setCandidates(present(std::move(list)));
  int index = 0;
  if (keptId) {
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      if (candidates_[i].id() == *keptId) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  setSelectedIndex(index);
}

}  // namespace mivora
