// mivora-probe tabs [--browser <name>] [--running <id>[:<pid>],...]
// mivora-probe focus-tab <tab id> [--running <id>[:<pid>],...] [--message-wait <ms>]
// The open tabs of the running browsers as the launcher lists them, and focusing one. With
// `--running` the browsers named there count as running (with their processes when given)
// instead of those the desktop reports; `--message-wait` lets each accessibility message wait
// longer than the launcher does.
#include <charconv>

#include "app/context/LiveServices.h"
#include "core/browser/BrowserTabService.h"
#include "core/shell/BrowserTabFocuser.h"
#include "platform/AccessibilityTree.h"
#include "platform/ApplicationLauncher.h"
#include "platform/InstalledApplications.h"
#include "platform/WindowManager.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

std::vector<RunningBrowser> parseRunning(const std::string& list) {
  std::vector<RunningBrowser> running;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    RunningBrowser browser{item.substr(0, item.find(':')), std::nullopt};
    if (const auto colon = item.find(':'); colon != std::string::npos) {
      pid_t pid = 0;
      const auto digits = std::string_view(item).substr(colon + 1);
      const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      if (error != std::errc() || ptr != digits.data() + digits.size() || pid <= 0) {
        throw UsageError("--running takes <id>[:<pid>] items: " + item);
      }
      browser.pid = pid;
    }
    if (supportedBrowserWithId(browser.desktopId) == nullptr) {
      throw UsageError("not a supported browser: " + browser.desktopId);
    }
    running.push_back(std::move(browser));
  }
  return running;
}

std::vector<SearchCandidate> listTabs(const Arguments& arguments) {
  auto services = LiveServices::browserTabServices();
  if (const auto running = option(arguments, "--running")) {
    services.runningBrowsers = [list = parseRunning(*running)] { return list; };
  }
  BrowserTabService service(std::move(services));
  return *service.fetchTabs(option(arguments, "--browser"), /*allowPrompting=*/true);
}

json tabJson(const SearchCandidate& tab) {
  return {{"id", tab.id()},
          {"title", tab.title()},
          {"subtitle", tab.subtitle().value_or("")},
          {"url", tab.sourceUrl().value_or("")},
          {"browser", tab.metadataValue("browserName").value_or("")},
          {"windowId", tab.metadataValue("windowId").value_or("")},
          {"tabIndex", tab.metadataValue("tabIndex").value_or("")}};
}

}  // namespace

json tabsCommand(const Arguments& arguments) {
  json tabs = json::array();
  for (const auto& tab : listTabs(arguments)) tabs.push_back(tabJson(tab));
  return {{"tabs", tabs}};
}

json focusTabCommand(const Arguments& arguments) {
  if (arguments.size() < 2 || arguments[1].starts_with("--")) {
    throw UsageError("focus-tab needs a tab id");
  }
  const std::string& id = arguments[1];
  useMessageWait(arguments);
  for (const auto& tab : listTabs(arguments)) {
    if (tab.id() != id) continue;
    const auto focuser =
        BrowserTabFocuser::standard(WindowManager::shared(), AccessibilityTree::shared(),
                                    InstalledApplications::shared(), ApplicationLauncher::shared());
    const bool focused = focuser->focusTab(tab);
    return {{"id", id}, {"found", true}, {"focused", focused}};
  }
  return {{"id", id}, {"found", false}, {"focused", false}};
}

}  // namespace mivora::probe
