#include "core/browser/TabFocus.h"

#include <algorithm>

#include "core/browser/BrowserHistory.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/Text.h"
#include "platform/ApplicationLauncher.h"
#include "platform/InstalledApplications.h"

namespace mivora {
namespace {

class NoTabWindows final : public TabWindowActions {
 public:
  bool raiseWindowTitled(const std::string&, const std::string&) override { return false; }
  bool selectPageTab(const std::string&, const std::string&) override { return false; }
};

bool openWithDesktopEntry(const InstalledApplications& applications,
                          ApplicationLauncher& launcher, const SupportedBrowser& browser,
                          const std::string& url) {
  const auto installed = applications.installed();
  const auto entry = std::ranges::find_if(
      installed, [&](const InstalledApplication& app) { return runsAs(browser, app.id); });
  if (entry == installed.end()) return false;
  return launcher.openWith(entry->path, {url});
}

std::string metadata(const SearchCandidate& candidate, std::string_view key) {
  return candidate.metadataValue(std::string(key)).value_or("");
}

bool isTab(const SearchCandidate& candidate) {
  return metadata(candidate, MetadataKey::browserTab) == "true" ||
         candidate.id().starts_with("tab::");
}

// The browser's name as the tab gives it, with quotes and backslashes dropped.
std::string browserNameOf(const SearchCandidate& candidate) {
  std::string name = metadata(candidate, MetadataKey::browserName);
  if (name.empty() && candidate.subtitle()) {
    const auto& subtitle = *candidate.subtitle();
    name = subtitle.substr(0, subtitle.find(" \u00B7"));
  }
  if (name.empty()) name = candidate.appBundleIdentifier().value_or("");
  std::erase_if(name, [](char c) { return c == '"' || c == '\\'; });
  return text::trimmedWhitespace(name);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

std::shared_ptr<TabWindowActions> TabWindowActions::none() {
  return std::make_shared<NoTabWindows>();
}

TabFocus::Services TabFocus::Services::standard(
    std::shared_ptr<InstalledApplications> installed,
    std::shared_ptr<ApplicationLauncher> launcher) {
  return {.windows = TabWindowActions::none(),
          .openAddress = [installed = std::move(installed), launcher = std::move(launcher)](
                             const SupportedBrowser& browser, const std::string& url) {
            return openWithDesktopEntry(*installed, *launcher, browser, url);
          }};
}

const SupportedBrowser* TabFocus::browserNamed(const std::string& name, const std::string& id) {
  const std::string lowered = text::lowercased(name);
  for (const auto& browser : supportedBrowsers()) {
    if ((!id.empty() && browser.desktopId == id) || text::lowercased(browser.appName) == lowered ||
        browser.desktopId == lowered) {
      return &browser;
    }
  }
  if (lowered.empty()) return nullptr;
  for (const auto& browser : supportedBrowsers()) {
    const std::string appName = text::lowercased(browser.appName);
    if (contains(lowered, appName) || contains(appName, lowered)) return &browser;
  }
  return nullptr;
}

bool TabFocus::focusTab(const SearchCandidate& candidate) const {
  if (!isTab(candidate)) return false;
  const std::string id = candidate.appBundleIdentifier().value_or(
      metadata(candidate, MetadataKey::browserBundleId));
  const auto* browser = browserNamed(browserNameOf(candidate), id);
  if (browser == nullptr) return false;
  const std::string browserId(browser->desktopId);

  const std::string title = text::trimmedWhitespace(candidate.title());
  if (!title.empty()) {
    if (services_.windows->raiseWindowTitled(browserId, title)) return true;
    if (services_.windows->selectPageTab(browserId, title)) return true;
  }
  const std::string address = text::trimmedWhitespace(
      candidate.sourceUrl().value_or(metadata(candidate, MetadataKey::tabURL)));
  if (!BrowserHistory::safeURL(address)) return false;
  return services_.openAddress(*browser, address);
}

}  // namespace mivora
