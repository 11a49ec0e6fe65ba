#include "core/shell/LauncherServices.h"

#include <memory>
#include <mutex>

#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/FileCandidates.h"
#include "core/files/FileUndoStack.h"
#include "core/files/QuickLookPreviewManager.h"
#include "core/files/RecentItemSearch.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/model/QueryMemory.h"
#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/ranking/LastUsedDates.h"
#include "core/ranking/RankingWeights.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/CalculationRoute.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/ContextualAnchors.h"
#include "core/shell/ObservedWorkspaces.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/IntentRouter.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "core/understanding/planning/UserRouteExamples.h"
#include "platform/FrontmostApp.h"
#include "platform/Paths.h"
#include "platform/WindowManager.h"

namespace mivora {

namespace {

void addCommandServices(LauncherServices& s, MainLoop& mainLoop,
                        LauncherServices::UserInterface userInterface) {
  // Made on the first command, so that a launcher that never acts (the evaluation mode)
  // opens none of the dispatcher's services. The first command may be a clean-up, sent from
  // a worker.
  struct LazyDispatcher {
    std::once_flag made;
    std::unique_ptr<ActionDispatcher> dispatcher;
  };
  auto lazy = std::make_shared<LazyDispatcher>();
  auto dispatcher = [lazy, &mainLoop]() -> ActionDispatcher& {
    std::call_once(lazy->made, [&] {
      lazy->dispatcher =
          std::make_unique<ActionDispatcher>(ActionDispatcher::Services::standard(mainLoop));
    });
    return *lazy->dispatcher;
  };
  s.dispatch = [dispatcher](const SearchCandidate& candidate, SearchAction action,
                            const std::string& query, std::optional<std::int64_t> rank,
                            const std::optional<std::string>& topCandidateId) {
    return dispatcher().execute(candidate, action, query, rank, topCandidateId);
  };
  ResultActionExecutor::Dependencies dependencies;
  dependencies.dispatch = [dispatcher](const SearchCandidate& candidate, SearchAction action,
                                       const std::string& query) {
    dispatcher().execute(candidate, action, query);
  };
  dependencies.chooseFolder = std::move(userInterface.chooseFolder);
  dependencies.presentShare = std::move(userInterface.presentShare);
  dependencies.undoStack = &FileUndoStack::shared();
  s.actions = std::make_shared<const ResultActionExecutor>(std::move(dependencies));
  s.undoStack = &FileUndoStack::shared();
  s.isAppRunning = [](const std::string& applicationId) {
    return WindowManager::shared()->isRunning(applicationId);
  };
  s.quickLook = &QuickLookPreviewManager::shared();
  s.recordRouteExample = [](const std::string& rawQuery, MivoraPlan::Route route, Date now) {
    const auto understanding = QueryUnderstanding::shared();
    const std::string text = understanding->analyzer().analyze(rawQuery, now).delexicalized;
    UserRouteExamples::shared().record(text, route, *IntentRouter::shared());
  };
}

}  // namespace

LauncherServices LauncherServices::live(MainLoop& mainLoop, UserInterface userInterface) {
  LauncherServices s;
  s.mainLoop = &mainLoop;
  s.clock = Clock::shared();
  s.settings = UserSettings::shared();
  s.runInBackground = [](std::function<void()> job) {
    ThreadPool::shared().submit(std::move(job));
  };
  s.plan = [](std::string_view query, Date now) {
    return CalculationRoute::applied(QueryUnderstanding::shared()->fastPlan(query, now));
  };
  s.fetch = [](const MivoraQueryPlan& plan, const std::string& rawQuery,
               const SearchContext& context, std::stop_token stop) {
    static const MivoraQueryExecutor executor(CapabilityRegistry::shared(), ThreadPool::shared());
    return executor.fetch(plan, rawQuery, context, std::move(stop));
  };
  s.ranker = std::make_shared<const SearchRanker>(kLauncherRankingWeights);
  s.prewarmSemantic = [](std::vector<std::string> targets) {
    AppleSemanticMatcher::shared()->prewarm(targets);
  };
  s.purgeCandidates = [](std::string_view query, const SearchIntent& intent) {
    return DownloadsPurgeService::shared().generateCandidates(query, intent);
  };
  s.recentItems = [](const RecentItemQuery& query, const IndexPolicy& policy, Date now) {
    return RecentItemSearch::search(query, policy, now);
  };
  s.fileForPath = [](std::string_view path) { return FileCandidates::candidateForPath(path); };
  s.prepareIndex = [] { FileCandidateProvider::shared().prepareIndex(); };
  s.indexChanges = IndexChangeFeed::shared();  // the shared provider's
  s.warmUpCatalogs = [] {
    LiveAppCatalog::shared()->refreshInBackground();
    IntentRouter::shared()->prepareEmbeddings();
  };
  s.usageCounts = [] { return MivoraDataStore::shared()->fetchUsageCounts(); };
  s.usageLastOpened = [] { return MivoraDataStore::shared()->fetchUsageLastOpened(); };
  s.choiceRecords = [] { return MivoraDataStore::shared()->fetchChoiceRecords(); };
  s.queryAffinities = [](std::string_view query, Date now) {
    return QueryMemory::affinities(query, MivoraDataStore::shared()->fetchChoiceRecords(), now);
  };
  s.lastUsedDates = [](const IndexPolicy& policy, Date now) {
    return LastUsedDates::shared()->current(policy, now);
  };
  s.frontmostAppName = []() -> std::optional<std::string> {
    std::optional<std::string> name = FrontmostApp::shared()->current().appName;
    if (name && name->empty()) return std::nullopt;
    return name;
  };
  s.workspaces = std::make_shared<ObservedWorkspaces>();
  s.anchors = ContextualAnchors::fromChoices();
  s.codeMail = CodeMailPlanner::live();
  s.home = paths::home().string();
  addCommandServices(s, mainLoop, std::move(userInterface));
  return s;
}

}  // namespace mivora
