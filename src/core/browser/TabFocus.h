#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/browser/TabWindowActions.h"
#include "core/model/SearchCandidate.h"
#include "platform/ApplicationLauncher.h"
#include "platform/InstalledApplications.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {

// Brings a tab result's tab to the front.
class TabFocus {
 public:
  struct Services {
    std::shared_ptr<TabWindowActions> windows;
    // Opens the web address in a new tab of the browser, with its desktop entry.
    std::function<bool(const SupportedBrowser& browser, const std::string& url)> openAddress;

    // No window actions; an address opens in the browser of `installed`'s desktop entries,
    // through `launcher`.
    static Services standard(std::shared_ptr<InstalledApplications> installed,
                             std::shared_ptr<ApplicationLauncher> launcher);
  };

  explicit TabFocus(Services services) : services_(std::move(services)) {}

  // Main thread. For a tab result (metadata "browserTab" "true", or an id beginning "tab::"):
  // finds its browser (exact name or id first, then a name containing the other), then raises
  // the window whose title begins with the tab's title; else selects the page tab of that name
  // through the accessibility tree; else opens its http(s) address in the browser. False when
  // none of these could be done.
  bool focusTab(const SearchCandidate& candidate) const;

  // The supported browser a tab's browser name or id names: an exact name or id first, then a
  // row whose name contains the name or is contained in it. Nothing when none fits.
  static const SupportedBrowser* browserNamed(const std::string& name, const std::string& id);

 private:
  Services services_;
};

}  // namespace mivora
