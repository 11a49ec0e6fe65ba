#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/NamedCapability.h"
#include "platform/InstalledApplications.h"
#include "platform/SupportedBrowsers.h"

namespace mivora {

// Open browser tabs that match the query's words strongly, best first; when none does and the
// user named a browser or asked to open or switch to something, one row that opens a page in
// a new tab: a site the user visits, a typed address, or else a web search. Immutable.
class BrowserTabCapability final : public NamedCapability<"browser_tab", "Browser Tab"> {
 public:
  // Tabs scoring at least this are shown; below it none is.
  static constexpr double kShownScore = 0.9;

  struct Services {
    // The open tabs, of the named browser only when a name is given.
    std::function<std::vector<SearchCandidate>(const std::optional<std::string>& browser)> tabs;
    // A visited address the terms name, in the named browser's history or all.
    std::function<std::optional<std::string>(const std::vector<std::string>& terms,
                                             const std::optional<std::string>& browser)>
        visitedAddress;
    // The windows-and-tabs switch of the settings.
    std::function<bool()> windowsEnabled;
    // The installed applications (read from disk: asked at most once a search).
    std::function<std::vector<InstalledApplication>()> installed;
  };

  // The program passes its tab service, visited sites, settings and installed applications.
  explicit BrowserTabCapability(Services services);

  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

  // 0 when no term is found in the tab's title and address, else 0.6 plus 0.4 times the share
  // of terms found (a word beginning with the term, a dotted term inside the text, a long term
  // within one edit of a word for 0.9, all terms together beginning one word).
  static double matchScore(const std::vector<std::string>& terms, const std::string& title,
                           const std::string& url);

  // The row that opens `target` in a new tab of `browser` ("Browser" when none).
  SearchCandidate openPageAction(const std::vector<std::string>& terms,
                                 const std::optional<std::string>& browser) const;

 private:
  // The supported browser the user named: by its name or desktop-file id, else by the name its
  // installed desktop entry gives it. Null when the name is not a supported browser's.
  const SupportedBrowser* browserNamed(const std::string& hint) const;

  Services services_;
};

}  // namespace mivora
