// The browsers' parts of the program's composition: the open tabs and the most-visited sites
// over the desktop's windows, the permission backend, the settings, the clock and the pool.
#include <utility>

#include "app/context/LiveServices.h"
#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ThreadPool.h"
#include "platform/PermissionBackend.h"
#include "platform/ProcessStartTime.h"
#include "platform/SupportedBrowsers.h"
#include "platform/WindowManager.h"

namespace mivora {
namespace {

// The running browsers, each with the process of its first window when the window list knows
// it (a browser's windows share the one process that writes its session files).
std::vector<RunningBrowser> runningBrowsersOfTheDesktop() {
  const std::vector<DesktopWindow> windows = WindowManager::shared()->windows();
  std::vector<RunningBrowser> running;
  for (auto& id : PermissionBackend::shared()->runningBrowsers()) {
    const SupportedBrowser* browser = supportedBrowserWithId(id);
    std::optional<pid_t> pid;
    for (const DesktopWindow& window : windows) {
      if (window.processId > 0 &&
          supportedBrowserFor(window.applicationId, window.applicationName) == browser) {
        pid = static_cast<pid_t>(window.processId);
        break;
      }
    }
    running.push_back({std::move(id), pid});
  }
  return running;
}

}  // namespace

BrowserTabService::Services LiveServices::browserTabServices() {
  return {
      .clock = Clock::shared(),
      .runningBrowsers = runningBrowsersOfTheDesktop,
      .processStart = [](pid_t pid) { return processStartTime(pid); },
      .mayReadTabs =
          [](const SupportedBrowser& browser) {
            return PermissionBackend::shared()->mayAutomate(std::string(browser.desktopId),
                                                            /*mayAskUser=*/false);
          },
      .enabled = [] { return UserSettings::shared()->browserTabsEnabled(); },
      .homes = BrowserHomes::forCurrentUser,
      .runInBackground = [](std::function<void()> work) {
        ThreadPool::shared().submit(std::move(work));
      },
  };
}

BrowserTabService& LiveServices::browserTabs() {
  static BrowserTabService service(browserTabServices());
  return service;
}

VisitedSites::Services LiveServices::visitedSitesServices() {
  return {
      .clock = Clock::shared(),
      .homes = BrowserHomes::forCurrentUser,
      .historyEnabled = [] { return UserSettings::shared()->browserHistoryEnabled(); },
      .policy = [] { return IndexPolicy::fromSettings(*UserSettings::shared()); },
  };
}

VisitedSites& LiveServices::visitedSites() {
  static VisitedSites sites(visitedSitesServices());
  return sites;
}

}  // namespace mivora
