#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

namespace mivora {

// One open tab of a running browser.
struct BrowserTab {
  std::string browserId;    // the supported browser's desktop-file id
  std::string browserName;  // the supported browser's name
  std::int64_t windowId = 0;
  int tabIndex = 0;         // within its window, from 1
  std::string title;        // may be empty
  std::string url;

  // "tab::" + browser id + "::" + window + "::" + tab index.
  std::string id() const;

  // The tab as a search result (a window-kind row), built at `now`: titled by the tab's title or
  // else its address, with the browser and the short address beside it, and the metadata the
  // tab focus reads.
  SearchCandidate candidate(Date now) const;

  // The address as shown: host, ":" and the port when there is one, then the path unless it is
  // "/"; text that is no address with a host is shown as it is.
  static std::string cleanDisplayURL(std::string_view url);

  friend bool operator==(const BrowserTab&, const BrowserTab&) = default;
};

}  // namespace mivora
