#pragma once

#include <ostream>

#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/capture/ActivityObserver.h"
#include "core/capture/ContextHealth.h"
#include "core/capture/VisualCaptureService.h"
#include "core/localai/LocalAIServices.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileUndoStack.h"
#include "core/intelligence/mail/MailIntelligence.h"
#include "core/localai/VizaIntentReranker.h"
#include "core/model/CapabilityRegistry.h"
#include "core/ranking/RankerSemantics.h"
#include "core/shell/ActionDispatcher.h"
#include "core/shell/LauncherServices.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/CalendarContext.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "core/sources/WindowCandidateProvider.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "core/understanding/planning/QueryPlanner.h"
#include "core/understanding/planning/UserRouteExamples.h"
#include "core/shell/ShellServices.h"
#include "core/shell/VizaDebugPanelModel.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "core/shell/settings/SearchPageModel.h"
#include "core/shell/settings/VizaModelInstallViewModel.h"

namespace mivora {

class ActivityHistory;
class ActivityStore;
class AppleSemanticMatcher;
class FileCandidateProvider;
class IndexChangeFeed;
class LocalAIHealth;
class MainLoop;
class PreviewPanel;
class ProvenanceService;
class QuickLookPreviewManager;
class ThumbnailMaker;

// The program's composition root: the launcher's services and their peers, built from the
// program's own instances and handed to those that use them. The core declares what each part
// needs (its `Services`); only this file and its neighbours say which instance fills it, so a
// test builds its own and nothing leaks from one test to the next.
namespace LiveServices {

// The program's instances the launcher's live wiring reads: its settings, clock, data store,
// activity history, file provider, query planner and mail service.
ShellServices shell();

// The program's understanding of typed text, each part made on first use and kept until the
// program ends: the application catalogue over the platform's applications and the clock; the
// routing examples the user taught, in the data folder; the router over the bundle's and those
// examples and the platform's sentence embedding; the code-and-mail planner over the on-device
// model and the settings; and the front door over the catalogue, the planner's people, the
// router and the on-device model planner.
std::shared_ptr<LiveAppCatalog> appCatalog();
UserRouteExamples& routeExamples();
std::shared_ptr<IntentRouter> intentRouter();
QueryPlanner& queryPlanner();
std::shared_ptr<QueryUnderstanding> understanding();

// The program's mail answers over the platform's MIME reader and folder listing and the
// settings; the files earlier runs saved from mail are removed when it is made, on first use.
// It is never destroyed.
MailIntelligence& mail();

// The launcher's services on the given main loop: query understanding, the registry and pool,
// the file provider, the data store, the settings and the commands on the shown results.
LauncherServices launcher(MainLoop& mainLoop, LauncherServices::UserInterface userInterface = {});

// What only the desktop's windows provide: the large preview panel and the thumbnail maker.
// The application gives them once, before the launcher is built; without them (the evaluation
// mode, the benchmarks) the null panel and the null maker stand in.
struct Desktop {
  std::shared_ptr<PreviewPanel> previewPanel;
  std::shared_ptr<ThumbnailMaker> thumbnails;
};
void useDesktop(Desktop desktop);
// Where the program's file crawls say that they wait for another crawl of the same index
// (`FileIndexer::crawlWaitNotice`), one line per wait: the evaluation mode gives its standard
// error. Null (the default, and the desktop, which has no terminal to read it on): they wait
// without a word. The stream must outlive the program's crawls. Any thread.
void tellCrawlWaitsOn(std::ostream* output);
// The program's manager of the large preview panel, made on first use over the desktop's
// panel; it lives until the program ends. Main thread.
QuickLookPreviewManager& quickLook();

// The feed the program's file provider tells of every change it took into the index.
std::shared_ptr<IndexChangeFeed> indexChanges();
// The program's reader of where a downloaded or saved file came from, over the platform's
// extended attributes and front application.
std::shared_ptr<const ProvenanceService> provenance();
// The result for a path read from disk now, through the platform's file values and
// `provenance()`; nothing when nothing exists there.
std::optional<SearchCandidate> fileForPath(std::string_view path);
// The program's semantic matcher over the platform's embeddings, made on first use; it lives
// until the program ends.
std::shared_ptr<AppleSemanticMatcher> semanticMatcher();
// The program's file provider over the user's index in the data folder, its settings, clock,
// semantic matcher, that feed, the platform's file services and `provenance()`; made on first
// use and destroyed (its crawl stopped and joined) at program exit.
FileCandidateProvider& files();

// The program's timeline of what was on screen, in the data folder, opened on first use; it
// lives until the program ends.
std::shared_ptr<ActivityStore> activityTimeline();
// The program's activity history over its ring file and evidence store in the data folder and
// that timeline, made on first use; it lives until the program ends.
std::shared_ptr<ActivityHistory> activityHistory();

// The program's records store in the data folder, opened on first use; it lives until the
// program ends.
std::shared_ptr<MivoraDataStore> store();
// The stores the Privacy page's clear rows delete from: the records store and the activity
// history's.
PrivacyPageModel::Stores privacyStores();

// The program's calendars, read through the platform's calendar store below the folders of the
// settings; made on first use, they live until the program ends.
CalendarContext& calendar();

// The context health's services: the settings, the evidence store and timeline, the screen's
// and the calendars' permissions and the user's browser histories.
ContextHealth::Services contextHealth();

// The Search settings page's services over the program's settings, file provider, pool and
// stores; the page adds its own way to the main thread.
SearchPageModel::Services searchPageServices();

// The program's file changes that can still be undone, made and undone through the platform's
// file mover and Trash; made on first use, it lives until the program ends.
FileUndoStack& undoStack();
// The program's clean-up of the user's Downloads folder, over that undo stack; made on first
// use, it lives until the program ends.
DownloadsPurgeService& downloadsPurge();

// The action dispatcher's services: the data store, the settings, the platform's launchers,
// the pasteboard and the recorders, on the given main loop.
ActionDispatcher::Services actionDispatcher(MainLoop& mainLoop);

// The program's search sources by id, made on first use with the built-in stand-ins; the
// program puts its live sources in it at start (`registerLiveSources`). It lives until the
// program ends.
CapabilityRegistry& capabilities();

// Puts file search and code search over the program's file provider and settings in the place
// of their stand-ins in `registry`; called once at start.
void registerFileAndCodeSearch(CapabilityRegistry& registry);

// Puts the search sources of `core/sources/` (and the browser-tab source) in the place of their
// stand-ins in `registry`, each over the program's instances; called once at start, beside
// `registerFileSearchCapability`.
void registerSearchSources(CapabilityRegistry& registry);

// Every live search source in `registry`, as the program, the evaluation mode and the typing
// benchmark start: file and code search, contextual search and the sources of `core/sources/`
// (the recent activities are the root's own, over the program's activity history); called once
// at start.
void registerLiveSources(CapabilityRegistry& registry);

// The open tabs' services: the running browsers of the desktop, their processes' start, the
// permission backend, the tabs switch, the user's browser folders, the clock and the pool.
BrowserTabService::Services browserTabServices();
// The program's open-tab service, made on first use; it lives until the program ends.
BrowserTabService& browserTabs();
// The most-visited sites' services: the clock, the user's browser folders, the history switch
// and the index policy of the settings.
VisitedSites::Services visitedSitesServices();
// The program's most-visited sites, made on first use; they live until the program ends.
VisitedSites& visitedSites();

// The application source's services: the program's catalogue, the platform's running
// applications, the clock, the settings, the semantic matcher and the pool.
ApplicationCandidateProvider::Services applicationServices();
// The program's application provider, made on first use; it lives until the program ends.
std::shared_ptr<ApplicationCandidateProvider> applications();

// The window source's services: the desktop's window manager and accessibility trees, the
// permission backend, the data store (written on the pool), the settings' index policy, the
// clock and the application catalogue's kinds.
WindowCandidateProvider::Services windowServices();
// The program's window provider, made on first use; it lives until the program ends.
std::shared_ptr<WindowCandidateProvider> windows();

// The program's capture privacy gate over the desktop's session and screen, the settings and
// the privacy word table; made on first use, it lives until the program ends.
const CapturePrivacyGate& privacyGate();

// The program's clipboard history over its settings, data store, clock, the desktop's
// pasteboard and front application, and the privacy gate; made on first use, it lives until
// the program ends.
std::shared_ptr<ClipboardCandidateProvider> clipboard();

// The program's local-AI parts over its settings, clock, profiler, query understanding and the
// platform's worker launcher, machine conditions and memory pressure; made on first use, they
// live until the program ends.
const LocalAIServices& localAI();
// The ranking's on-device meaning: the program's on-device switch and semantic matcher, looked
// up at each question, for the lexical ranker and for the reranker's blend.
RankerSemantics rankerSemantics();
HybridRanker::OnDeviceMeaning onDeviceMeaning();
// The program's local-model health state over those parts and the pool, made at the first call
// over that main loop; later calls return it whatever loop they pass.
std::shared_ptr<LocalAIHealth> localAIHealth(MainLoop& mainLoop);

// The local-model install flow's services: the program's installers, runtime manager, health
// state and pool, on the given main loop.
VizaModelInstallViewModel::Services modelInstall(MainLoop& mainLoop);
// The local-AI debug panel's sources: the program's profilers, runtime manager, worker and
// caches.
VizaDebugPanelModel::Sources debugPanelSources();

// What the local model is warmed up with when the launcher opens: the applications, then the
// most recently modified files of the file index. Blocking; off the main thread.
VizaIntentReranker::WarmUpSources warmUpSources();
// The warm-up of the program's reranker with those sources and the launcher's number of recent
// files. Blocking; off the main thread.
void warmUpLocalModel();

// The activity recorder's services: the settings, clock, front application, privacy gate and
// activity history, the browsers' session files and the pool.
ActivityObserver::Services activityObserverServices();
// The program's activity recorder, made at the first call over that main loop; it lives until
// the program ends.
ActivityObserver& activityObserver(MainLoop& mainLoop);
// Any thread: the recorder once `activityObserver` made it, else nothing.
const ActivityObserver* activityObserverIfMade();

// On-screen text capture's services: the settings, front application, privacy gate, screen,
// text recognition, the browsers' session files, the timeline, the pool and the clock.
VisualCaptureService::Services visualCaptureServices();
// The program's on-screen text capture, made at the first call over that main loop; it lives
// until the program ends.
VisualCaptureService& visualCapture(MainLoop& mainLoop);

}  // namespace LiveServices

}  // namespace mivora
