#include "app/context/LiveServices.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "core/browser/BrowserHomes.h"
#include "core/browser/BrowserTabService.h"
#include "core/capture/ActivityHistory.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/capture/CaptureWindowReader.h"
#include "core/capture/EvidenceIndex.h"
#include "core/capture/HistoryRecentActivity.h"
#include "core/capture/ContextHealth.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/FileCandidates.h"
#include "core/files/FileUndoStack.h"
#include "core/files/NullPreviewPanel.h"
#include "core/files/NullThumbnailMaker.h"
#include "core/files/PathsOnDisk.h"
#include "core/files/QuickLookPreviewManager.h"
#include "core/files/ThumbnailMaker.h"
#include "core/files/RecentItemSearch.h"
#include "core/intelligence/mail/MailIntelligence.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/model/QueryMemory.h"
#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/ranking/LastUsedDates.h"
#include "core/ranking/RankingWeights.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/BrowserTabFocuser.h"
#include "core/shell/CalculationRoute.h"
#include "core/shell/CodeEditorLauncher.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/ContextualAnchors.h"
#include "core/shell/HistoryCommandRoute.h"
#include "core/shell/ObservedWorkspaces.h"
#include "core/shell/OpenedResultRecorder.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/shell/SystemTogglePerformer.h"
#include "core/sources/ShellHistory.h"
#include "core/sources/SystemActionExecutor.h"
#include "core/store/ActivityStore.h"
#include "core/store/ProvenanceService.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/IntentRouter.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "core/understanding/planning/QueryPlanner.h"
#include "core/understanding/planning/UserRouteExamples.h"
#include "platform/AccessibilityTree.h"
#include "platform/AirDrop.h"
#include "platform/ApplicationLauncher.h"
#include "platform/CalendarStore.h"
#include "platform/DocumentText.h"
#include "platform/EditorCommands.h"
#include "platform/EmbeddingProvider.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileEnumerator.h"
#include "platform/FileMover.h"
#include "platform/FileRevealer.h"
#include "platform/FileTypeDescriptions.h"
#include "platform/FolderLister.h"
#include "platform/FolderTags.h"
#include "platform/FrontmostApp.h"
#include "platform/IcuCalendar.h"
#include "platform/InstalledApplications.h"
#include "platform/LanguageModelService.h"
#include "platform/MailParts.h"
#include "platform/PasteKeystroke.h"
#include "platform/PermissionBackend.h"
#include "platform/ProcessRunner.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/RecentlyUsedFiles.h"
#include "platform/ScreenCapture.h"
#include "platform/SessionState.h"
#include "platform/ShortcutRunner.h"
#include "platform/StandardApplications.h"
#include "platform/SupportedBrowsers.h"
#include "platform/TextRecognition.h"
#include "platform/Trash.h"
#include "platform/WindowDocuments.h"
#include "platform/WindowManager.h"

namespace mivora {

namespace {

std::atomic<ActivityObserver*> madeObserver{nullptr};

// Where the program's crawls say that they wait for another crawl; none on the desktop.
std::atomic<std::ostream*> crawlWaitOutput{nullptr};

void tellCrawlWait(std::string_view notice) {
  if (std::ostream* output = crawlWaitOutput.load()) {
    *output << (std::string(notice) + '\n') << std::flush;  // one write: other lines go there too
  }
}

std::mutex desktopMutex;
LiveServices::Desktop& desktop() {  // guarded by desktopMutex
  static LiveServices::Desktop given{.previewPanel = std::make_shared<NullPreviewPanel>(),
                                     .thumbnails = std::make_shared<NullThumbnailMaker>()};
  return given;
}

std::shared_ptr<ThumbnailMaker> desktopThumbnails() {
  std::lock_guard lock(desktopMutex);
  return desktop().thumbnails;
}

const CapturePrivacyGate& programPrivacyGate() { return LiveServices::privacyGate(); }

// One for both recorders, which look at the same window in front.
const CaptureWindowReader& captureWindowReader() {
  static const CaptureWindowReader reader;
  return reader;
}

void runOnPool(std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); }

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
          std::make_unique<ActionDispatcher>(LiveServices::actionDispatcher(mainLoop));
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
  // A task on the pool asks the file provider to rebuild, which during a crawl only marks one
  // rebuild as requested.
  dependencies.reindexHook = [] {
    ThreadPool::shared().submit([] { LiveServices::files().rebuild(); });
  };
  dependencies.launcher = ApplicationLauncher::shared();
  dependencies.pasteboard = Pasteboard::shared();
  dependencies.windows = WindowManager::shared();
  dependencies.airDrop = AirDrop::shared();
  dependencies.undoStack = &LiveServices::undoStack();
  s.actions = std::make_shared<const ResultActionExecutor>(std::move(dependencies));
  s.undoStack = &LiveServices::undoStack();
  s.isAppRunning = [](const std::string& applicationId) {
    return WindowManager::shared()->isRunning(applicationId);
  };
  s.quickLook = &LiveServices::quickLook();
  s.recordRouteExample = [](const std::string& rawQuery, MivoraPlan::Route route, Date now) {
    const auto understanding = LiveServices::understanding();
    const std::string text = understanding->analyzer().analyze(rawQuery, now).delexicalized;
    LiveServices::routeExamples().record(text, route, *LiveServices::intentRouter());
  };
}

// The recorded activities recent-items search reads: the activity history's, made on first use.
std::shared_ptr<RecentActivitySource> recentActivity() {
  static const auto activities =
      std::make_shared<HistoryRecentActivity>(LiveServices::shell().activityHistory);
  return activities;
}

// The system toggles over the platform's runner, permission backend and Trash.
std::shared_ptr<SystemTogglePerformer> systemToggles() {
  return SystemTogglePerformer::standard(SystemActionExecutor::standard(
      {.runner = ProcessRunner::shared(),
       .permissions = PermissionBackend::shared(),
       .trash = Trash::shared()},
      UserSettings::shared()));
}

}  // namespace

void LiveServices::tellCrawlWaitsOn(std::ostream* output) { crawlWaitOutput.store(output); }

void LiveServices::useDesktop(Desktop given) {
  std::lock_guard lock(desktopMutex);
  if (given.previewPanel) desktop().previewPanel = std::move(given.previewPanel);
  if (given.thumbnails) desktop().thumbnails = std::move(given.thumbnails);
}

QuickLookPreviewManager& LiveServices::quickLook() {
  static QuickLookPreviewManager manager([] {
    std::lock_guard lock(desktopMutex);
    return desktop().previewPanel;
  }());
  return manager;
}

std::shared_ptr<IndexChangeFeed> LiveServices::indexChanges() {
  static const auto feed = std::make_shared<IndexChangeFeed>();
  return feed;
}

std::shared_ptr<const ProvenanceService> LiveServices::provenance() {
  static const auto service = std::make_shared<const ProvenanceService>(ProvenanceService::Services{
      .attributes = ExtendedAttributes::shared(), .frontmost = FrontmostApp::shared()});
  return service;
}

std::optional<SearchCandidate> LiveServices::fileForPath(std::string_view path) {
  return FileCandidates::candidateForPath(
      path, {.files = *FileEnumerator::shared(), .provenance = *provenance()});
}

CapabilityRegistry& LiveServices::capabilities() {
  static CapabilityRegistry registry;
  return registry;
}

std::shared_ptr<AppleSemanticMatcher> LiveServices::semanticMatcher() {
  static const auto matcher = std::make_shared<AppleSemanticMatcher>(EmbeddingProvider::shared());
  return matcher;
}

FileCandidateProvider& LiveServices::files() {
  static FileCandidateProvider provider(std::nullopt, MivoraStore::defaultLocation(), std::nullopt,
                                        {.clock = Clock::shared(),
                                         .settings = UserSettings::shared(),
                                         .changes = indexChanges(),
                                         .matcher = semanticMatcher(),
                                         .indexing = {
                                             .files = FileEnumerator::shared(),
                                             .documents = DocumentText::shared(),
                                             .recognition = TextRecognition::shared(),
                                             .folderTags = FolderTags::shared(),
                                             .provenance = provenance(),
                                             .crawlWaiting = tellCrawlWait,
                                         }});
  return provider;
}

std::shared_ptr<ActivityStore> LiveServices::activityTimeline() {
  static const auto timeline = std::make_shared<ActivityStore>(ActivityStore::defaultLocation());
  return timeline;
}

std::shared_ptr<ActivityHistory> LiveServices::activityHistory() {
  static const auto history = std::make_shared<ActivityHistory>(
      ActivityHistory::defaultRingLocation(), LegacyActivityRing::kSlotCount,
      std::make_shared<EvidenceIndex>(EvidenceIndex::defaultLocation()), activityTimeline());
  return history;
}

std::shared_ptr<MivoraDataStore> LiveServices::store() {
  static const auto records =
      std::make_shared<MivoraDataStore>(/*inMemory=*/false, Clock::shared());
  return records;
}

PrivacyPageModel::Stores LiveServices::privacyStores() {
  return PrivacyPageModel::Stores::of(store(), activityHistory());
}

CalendarContext& LiveServices::calendar() {
  static CalendarContext context(
      {.store = [] { return CalendarStore::shared(); },
       .addedFolders = [] { return UserSettings::shared()->calendarFolders(); }});
  return context;
}

ContextHealth::Services LiveServices::contextHealth() {
  return {.settings = UserSettings::shared(),
          .evidence = activityHistory()->evidenceIndex(),
          .timeline = activityTimeline(),
          .screenCaptureAccess = [] { return ScreenCapture::shared()->hasAccess(); },
          .calendarAccess =
              [] {
                return PermissionBackend::shared()->isGranted(PermissionBackend::Grant::calendar);
              },
          .browserHistoryReadable =
              [] {
                return ContextHealth::anyHistoryOpensReadOnly(BrowserHomes::forCurrentUser());
              }};
}

SearchPageModel::Services LiveServices::searchPageServices() {
  return {.settings = UserSettings::shared(),
          .files = &LiveServices::files(),
          .localAI = nullptr,
          .background = sharedPoolRunner(),
          .toMain = {},
          .contextHealth =
              [] {
                return ContextHealth::snapshot(contextHealth(),
                                               Clock::shared()->now());
              },
          .visualStatus = {},
          .onDeviceModelAvailable =
              [] {
                return LanguageModelService::shared()->isAvailable() ||
                       EmbeddingProvider::shared()->isAvailable();
              }};
}

FileUndoStack& LiveServices::undoStack() {
  static FileUndoStack stack(FileOperations(
      {.files = FileMover::shared(), .trash = Trash::shared(), .clock = Clock::shared()}));
  return stack;
}

DownloadsPurgeService& LiveServices::downloadsPurge() {
  static DownloadsPurgeService service({.homeFolder = paths::home(),
                                        .undoStack = &undoStack(),
                                        .listing = FileEnumerator::shared(),
                                        .clock = Clock::shared()});
  return service;
}

MailIntelligence& LiveServices::mail() {
  static MailIntelligence* const service = [] {
    MailIntelligence::Environment environment = MailIntelligence::live(
        MailParts::shared(), FolderLister::shared(), UserSettings::shared());
    environment.files->clear();
    return new MailIntelligence(std::move(environment));  // lives until the process ends
  }();
  return *service;
}

ShellServices LiveServices::shell() {
  return {.settings = UserSettings::shared(),
          .clock = Clock::shared(),
          .store = store,
          .activityHistory = activityHistory,
          .applications = applications,
          .files = []() -> FileCandidateProvider& { return LiveServices::files(); },
          .planner = []() -> QueryPlanner& { return LiveServices::queryPlanner(); },
          .mail = mail,
          .localAIHealth = localAIHealth,
          .intentReranker = []() -> std::shared_ptr<const VizaIntentReranker> {
            return localAI().reranker;
          },
          .preview = {.clock = Clock::shared(),
                      .dates = RelativeDateFormatter::shared(),
                      .fileTypes = FileTypeDescriptions::shared(),
                      .files = FileEnumerator::shared(),
                      .documents = DocumentText::shared(),
                      .thumbnails = desktopThumbnails}};
}

ActionDispatcher::Services LiveServices::actionDispatcher(MainLoop& mainLoop) {
  // The choices are recorded on one thread of their own, one after another in the order they
  // were made, whatever else the shared pool runs.
  static ThreadPool recordsWriter(/*maxWorkers=*/1);
  return {
      .mainLoop = &mainLoop,
      .background = sharedPoolRunner(),
      .recordsWriter = [](std::function<void()> record) { recordsWriter.submit(std::move(record)); },
      .clock = Clock::shared(),
      .store = store(),
      .settings = UserSettings::shared(),
      .purge = &downloadsPurge(),
      .launcher = ApplicationLauncher::shared(),
      .revealer = FileRevealer::shared(),
      .windows = WindowManager::shared(),
      .pasteboard = Pasteboard::shared(),
      .pasteKeystroke = PasteKeystroke::shared(),
      .standardApplications = StandardApplications::shared(),
      .shortcuts = ShortcutRunner::shared(),
      .tabs = BrowserTabFocuser::standard(WindowManager::shared(), AccessibilityTree::shared(),
                                          InstalledApplications::shared(),
                                          ApplicationLauncher::shared()),
      .toggles = systemToggles(),
      .activity = OpenedResultRecorder::into(activityHistory(), UserSettings::shared()),
      .editor = CodeEditorLauncher::live(EditorCommands::shared()),
      .accessibility = AccessibilityTree::shared(),
  };
}

LauncherServices LiveServices::launcher(MainLoop& mainLoop,
                                        LauncherServices::UserInterface userInterface) {
  const ShellServices program = shell();
  LauncherServices s;
  s.mainLoop = &mainLoop;
  s.clock = program.clock;
  s.settings = program.settings;
  s.runInBackground = [](std::function<void()> job) {
    ThreadPool::shared().submit(std::move(job));
  };
  s.plan = [](std::string_view query, Date now) {
    return HistoryCommandRoute::applied(
        CalculationRoute::applied(LiveServices::understanding()->fastPlan(query, now)),
        [](std::string_view word) {
          // Planning runs as the user types: the history is the one already read, at start-up
          // (`preparePlanning`) or by the terminal history source since, whatever its size.
          const auto history = ShellHistory::loadedCommands();
          return history && ShellHistory::startsACommand(*history, word);
        });
  };
  s.preparePlanning = [] { ShellHistory::commands(ShellHistory::Locations::forCurrentUser()); };
  s.fetch = [](const MivoraQueryPlan& plan, const std::string& rawQuery,
               const SearchContext& context, std::stop_token stop) {
    static const MivoraQueryExecutor executor(LiveServices::capabilities(), ThreadPool::shared());
    return executor.fetch(plan, rawQuery, context, std::move(stop));
  };
  s.ranker = std::make_shared<const SearchRanker>(kLauncherRankingWeights, rankerSemantics());
  s.prewarmSemantic = [](std::vector<std::string> targets) {
    LiveServices::semanticMatcher()->prewarm(targets);
  };
  s.purgeCandidates = [](std::string_view query, const SearchIntent& intent) {
    return LiveServices::downloadsPurge().generateCandidates(query, intent);
  };
  s.recentItems = [](const RecentItemQuery& query, const IndexPolicy& policy, Date now) {
    return RecentItemSearch::search(
        query, policy, now,
        {.activities = *recentActivity(),
         .files = *FileEnumerator::shared(),
         .provenance = *provenance()});
  };
  s.fileForPath = fileForPath;
  s.prepareIndex = [files = program.files] { files().prepareIndex(); };
  s.indexChanges = indexChanges();  // the program's file provider's
  s.listenToCalendarReads = [](std::function<void()> heard) {
    return LiveServices::calendar().listen(std::move(heard));
  };
  s.listenToPathsFoundGone = [](std::function<void(const std::string&)> heard) {
    return PathsOnDisk::listenToPathsFoundGone(std::move(heard));
  };
  s.warmUpCatalogs = [] {
    if (UserSettings::shared()->calendarContextEnabled()) LiveServices::calendar().readAhead();
    LiveServices::appCatalog()->refreshInBackground();
    LiveServices::intentRouter()->prepareEmbeddings();
  };
  s.usageCounts = [store = program.store] { return store()->fetchUsageCounts(); };
  s.usageLastOpened = [store = program.store] { return store()->fetchUsageLastOpened(); };
  s.choiceRecords = [store = program.store] { return store()->fetchChoiceRecords(); };
  s.queryAffinities = [store = program.store](std::string_view query, Date now) {
    return QueryMemory::affinities(query, store()->fetchChoiceRecords(), now);
  };
  // Made at the first search that asks, over the platform's list of recently used files.
  struct LastUsed {
    std::once_flag made;
    std::shared_ptr<LastUsedDates> dates;
  };
  s.lastUsedDates = [lastUsed = std::make_shared<LastUsed>(), clock = program.clock](
                        const IndexPolicy& policy, Date now) {
    std::call_once(lastUsed->made, [&] {
      lastUsed->dates = LastUsedDates::make({.files = RecentlyUsedFiles::shared(),
                                             .clock = clock,
                                             .calendar = IcuCalendar::make(),
                                             .runInBackground = runOnPool,
                                             .home = paths::home().string()});
    });
    return lastUsed->dates->current(policy, now);
  };
  s.frontmostAppName = []() -> std::optional<std::string> {
    std::optional<std::string> name = FrontmostApp::shared()->current().appName;
    if (name && name->empty()) return std::nullopt;
    return name;
  };
  s.workspaces = std::make_shared<ObservedWorkspaces>(&LiveServices::activityObserverIfMade);
  s.anchors = ContextualAnchors::fromChoices();
  s.codeMail = CodeMailPlanner::live(program);
  s.home = paths::home().string();
  addCommandServices(s, mainLoop, std::move(userInterface));
  return s;
}

ActivityObserver::Services LiveServices::activityObserverServices() {
  return {.settings = UserSettings::shared(),
          .clock = Clock::shared(),
          .frontmost = FrontmostApp::shared(),
          .gate = programPrivacyGate,
          .history = activityHistory(),
          .frontTab =
              [](const std::string& browserId, const std::string& windowTitle) {
                return ActivityObserver::frontTabFromSessions(LiveServices::browserTabs(),
                                                              browserId, windowTitle);
              },
          .tabSnapshot =
              [](const std::string& browserId, Date at) {
                return ActivityObserver::tabSnapshotFromSessions(LiveServices::browserTabs(),
                                                                 browserId, at);
              },
          .readWindow =
              [](const FrontmostApp::FrontWindow& window, const IndexPolicy& policy) {
                return captureWindowReader().read(window, policy, *WindowDocuments::shared(),
                                                  Clock::shared()->now());
              },
          .runInBackground = runOnPool,
          .interval = ActivityObserver::intervalFrom(
              std::getenv(std::string(ActivityObserver::kIntervalVariable).c_str()))};
}

ActivityObserver& LiveServices::activityObserver(MainLoop& mainLoop) {
  static ActivityObserver observer(mainLoop, activityObserverServices());
  madeObserver = &observer;
  return observer;
}

const ActivityObserver* LiveServices::activityObserverIfMade() { return madeObserver; }

VisualCaptureService::Services LiveServices::visualCaptureServices() {
  return {.settings = UserSettings::shared(),
          .frontmost = FrontmostApp::shared(),
          .gate = programPrivacyGate,
          .screen = ScreenCapture::shared(),
          .recognition = TextRecognition::shared(),
          .isBrowser =
              [](const std::string& bundleId) {
                return supportedBrowserWithId(bundleId) != nullptr;
              },
          .frontTabURL =
              [](const std::string& browserId,
                 const std::string& windowTitle) -> std::optional<std::string> {
            const auto tab = ActivityObserver::frontTabFromSessions(LiveServices::browserTabs(),
                                                                    browserId, windowTitle);
            if (!tab) return std::nullopt;
            return tab->url;
          },
          .readWindow =
              [](const FrontmostApp::FrontWindow& window, const IndexPolicy& policy) {
                return captureWindowReader().read(window, policy, *WindowDocuments::shared(),
                                                  Clock::shared()->now());
              },
          .record = [](const ActivityFrame& frame) { activityTimeline()->record(frame); },
          .runInBackground = runOnPool,
          .clock = Clock::shared(),
          .interval = VisualCaptureService::intervalFrom(
              std::getenv(std::string(VisualCaptureService::kIntervalVariable).c_str()))};
}

VisualCaptureService& LiveServices::visualCapture(MainLoop& mainLoop) {
  static VisualCaptureService service(mainLoop, visualCaptureServices());
  return service;
}

const CapturePrivacyGate& LiveServices::privacyGate() {
  static const CapturePrivacyLexicon lexicon =
      CapturePrivacyLexicon::load(MivoraResources::bundle());
  // The session's state is read when the platform service is made: a gate first asked for
  // while the screen is locked starts paused.
  static const CapturePrivacyGate gate(
      {.session = SessionState::shared(),
       .settings = UserSettings::shared(),
       .screenWindows = CapturePrivacyGate::onScreenWindows(ScreenCapture::shared()),
       .lexicon = &lexicon});
  return gate;
}

std::shared_ptr<ClipboardCandidateProvider> LiveServices::clipboard() {
  // The copies are taken in on one thread of their own, one after another, whatever else the
  // shared pool runs; what an intake keeps per thread is then kept once.
  static ThreadPool intakeThread(/*maxWorkers=*/1);
  static const auto provider = std::make_shared<ClipboardCandidateProvider>(
      ClipboardCandidateProvider::Services{
          .settings = UserSettings::shared(),
          .store = store(),
          .clock = Clock::shared(),
          .pasteboard = [] { return Pasteboard::shared(); },
          .frontmost = FrontmostApp::shared(),
          .gate = programPrivacyGate,
          .documents = WindowDocuments::shared(),
          .runInBackground = [](std::function<void()> intake) {
            intakeThread.submit(std::move(intake));
          }});
  return provider;
}

}  // namespace mivora
