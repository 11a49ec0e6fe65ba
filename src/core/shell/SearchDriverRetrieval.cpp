#include "core/shell/SearchDriver.h"

#include <chrono>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/ContextualAnchors.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/SearchRun.h"
#include "core/understanding/planning/DynamicIntentGrounder.h"
#include "core/understanding/planning/MivoraPlanBridge.h"

// The search road's middle: the context the ranking uses, the fan-out to the sources, the
// merge of what they found and its ranking off the main thread.

namespace mivora {
namespace {

// Remembered files tied to the query at least this closely join the candidates.
constexpr double kAffinityFileThreshold = 0.3;
// A workspace seen longer ago than this no longer says what the user works on.
constexpr std::chrono::seconds kWorkspaceMaxAge{900};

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

}  // namespace mivora
