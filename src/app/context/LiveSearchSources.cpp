// The program's search sources, each given the instances it reads.
#include <map>
#include <memory>
#include <utility>

#include "app/context/LiveContextualSearchSetup.h"
#include "app/context/LiveServices.h"
#include "core/browser/BrowserTabCapability.h"
#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/FileSearchCapability.h"
#include "core/intelligence/CodeSearchCapability.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/UserSettings.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ThreadPool.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/ApplicationLauncherCapability.h"
#include "core/sources/CalendarContext.h"
#include "core/sources/CalendarEventCapability.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "core/sources/ClipboardCapability.h"
#include "core/sources/OpenWithCapability.h"
#include "core/sources/SystemActionCandidateProvider.h"
#include "core/sources/SourceResultKinds.h"
#include "core/sources/SystemActionCapability.h"
#include "core/sources/TerminalHistoryCapability.h"
#include "core/sources/WindowCandidateProvider.h"
#include "core/sources/WindowSearchCapability.h"
#include "core/store/ActivityStore.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "platform/AccessibilityTree.h"
#include "platform/InstalledApplications.h"
#include "platform/PermissionBackend.h"
#include "platform/WindowDocuments.h"
#include "platform/WindowManager.h"
#include "platform/ShortcutRunner.h"

namespace mivora {
namespace {

BrowserTabCapability::Services browserTabSourceServices(
    std::shared_ptr<UserSettings> settings) {
  return {
      .tabs = [](const std::optional<std::string>& browser) {
        return *LiveServices::browserTabs().fetchTabs(browser);
      },
      .visitedAddress =
          [](const std::vector<std::string>& terms, const std::optional<std::string>& browser) {
            return LiveServices::visitedSites().visitedAddress(terms, browser);
          },
      .windowsEnabled = [settings = std::move(settings)] { return settings->windowsEnabled(); },
      .installed = [] { return InstalledApplications::shared()->installed(); },
  };
}

OpenWithCapability::Services openWithServices() {
  return {
      .applications =
          [](const SearchIntent& intent) {
            return LiveServices::applications()->fetchCandidates(intent);
          },
      .tabs =
          [](const std::string& browser) {
            // No prompting flag: the service may ask, as a browser is named.
            return *LiveServices::browserTabs().fetchTabs(browser);
          },
      .files =
          [](const SearchIntent& intent, std::stop_token stop) {
            return LiveServices::files().fetchCandidates(intent, std::move(stop));
          },
  };
}

WindowSearchCapability::Services windowSearchServices(std::shared_ptr<UserSettings> settings) {
  return {
      .provider = LiveServices::windows,
      .timeline = LiveServices::activityTimeline,
      .formatSeenAt = WindowSearchCapability::seenAtInUserLocale,
      .settings = std::move(settings),
  };
}

std::vector<SearchCandidate> downloadsCleanUpRows(std::string_view query,
                                                  const SearchIntent& intent) {
  return LiveServices::downloadsPurge().generateCandidates(query, intent);
}

}  // namespace

void LiveServices::registerFileAndCodeSearch(CapabilityRegistry& registry) {
  registerCodeSearchCapability(
      registry, [] { return LiveServices::files().indexStore(); }, UserSettings::shared);
  registerFileSearchCapability(
      registry, []() -> FileCandidateProvider& { return LiveServices::files(); },
      UserSettings::shared);
}

WindowCandidateProvider::Services LiveServices::windowServices() {
  return WindowCandidateProvider::Services{
      .windows = [] { return WindowManager::shared()->windows(); },
      .accessibility = [] { return AccessibilityTree::shared(); },
      .trusted =
          [] {
            return PermissionBackend::shared()->isGranted(PermissionBackend::Grant::windowControl);
          },
      .storedObservations = [] { return LiveServices::store()->fetchWindowObservations(); },
      .recordObservations =
          [](std::vector<MivoraDataStore::ObservedWindow> observations) {
            ThreadPool::shared().submit([observations = std::move(observations)] {
              LiveServices::store()->updateWindowObservations(observations);
            });
          },
      .policy = [] { return IndexPolicy::fromSettings(*UserSettings::shared()); },
      .clock = Clock::shared(),
      .kindWords =
          [] {
            std::map<std::string, std::vector<std::string>> kinds;
            for (const AppEntry& entry : LiveServices::appCatalog()->apps()) {
              if (entry.bundleID) kinds.emplace(*entry.bundleID, entry.kindWords);
            }
            return kinds;
          },
      .documents = WindowDocuments::shared(),
  };
}

ApplicationCandidateProvider::Services LiveServices::applicationServices() {
  return ApplicationCandidateProvider::Services{
      .catalogue = LiveServices::appCatalog(),
      .runningApplications = [] { return InstalledApplications::shared()->running(); },
      .clock = Clock::shared(),
      .onDeviceModelEnabled = [] { return UserSettings::shared()->appleIntelligenceEnabled(); },
      .semanticMatcher = [] { return LiveServices::semanticMatcher(); },
      .runDetached = [](std::function<void()> task) { ThreadPool::shared().submit(std::move(task)); },
  };
}

std::shared_ptr<ApplicationCandidateProvider> LiveServices::applications() {
  static const auto provider =
      std::make_shared<ApplicationCandidateProvider>(applicationServices());
  return provider;
}

std::shared_ptr<WindowCandidateProvider> LiveServices::windows() {
  static const auto provider = std::make_shared<WindowCandidateProvider>(windowServices());
  return provider;
}

void LiveServices::registerSearchSources(CapabilityRegistry& registry) {
  registerResultKinds();
  const std::shared_ptr<UserSettings> settings = UserSettings::shared();
  registry.registerCapability(
      std::make_shared<BrowserTabCapability>(browserTabSourceServices(settings)));
  registry.registerCapability(
      std::make_shared<ClipboardCapability>(LiveServices::clipboard, settings));
  registry.registerCapability(std::make_shared<ApplicationLauncherCapability>(
      LiveServices::applications, settings));
  registry.registerCapability(std::make_shared<SystemActionCapability>(
      std::make_shared<SystemActionCandidateProvider>(ShortcutRunner::shared(), Clock::shared()),
      downloadsCleanUpRows));
  registry.registerCapability(std::make_shared<CalendarEventCapability>(
      CalendarEventCapability::Services{
          .context = LiveServices::calendar,
          .settings = settings}));
  registry.registerCapability(
      std::make_shared<WindowSearchCapability>(windowSearchServices(settings)));
  registry.registerCapability(std::make_shared<OpenWithCapability>(openWithServices()));
  registry.registerCapability(std::make_shared<TerminalHistoryCapability>(
      TerminalHistoryCapability::Environment::forCurrentUser(
          []() -> FileCandidateProvider& { return LiveServices::files(); }, settings,
          RelativeDateFormatter::shared())));
}

void LiveServices::registerLiveSources(CapabilityRegistry& registry) {
  registerFileAndCodeSearch(registry);
  LiveContextualSearchSetup::registerCapability(registry);
  registerSearchSources(registry);
}

}  // namespace mivora
