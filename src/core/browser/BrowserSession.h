#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// One tab as a browser's session file keeps it: the page it shows now.
struct SessionTab {
  int index = 0;  // its place in the window, from 1; a tab left out leaves its number unused
  std::string url;
  std::string title;  // often missing in Chromium-family files
  friend bool operator==(const SessionTab&, const SessionTab&) = default;
};

// One window of a session with its tabs in the order they are shown.
struct SessionWindow {
  std::int64_t id = 0;          // the session's own window number
  std::vector<SessionTab> tabs;
  int selectedTab = 0;          // the index of the shown tab; 0 when unknown
  friend bool operator==(const SessionWindow&, const SessionWindow&) = default;
};

// The open windows a session file describes. Private windows are never written to one.
struct BrowserSession {
  std::vector<SessionWindow> windows;
  std::optional<std::int64_t> frontWindow;  // the id of the window in front, when known
  friend bool operator==(const BrowserSession&, const BrowserSession&) = default;
};

}  // namespace mivora
