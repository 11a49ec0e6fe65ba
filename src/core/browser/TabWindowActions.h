#pragma once

#include <memory>
#include <string>

namespace mivora {

// What focusing a tab asks of the desktop's windows: a browser window by its title, or a page
// tab inside a browser window through the accessibility tree. Main thread.
class TabWindowActions {
 public:
  virtual ~TabWindowActions() = default;

  // Raises and focuses a window of the browser whose title begins with `titlePrefix` (the
  // window shows the tab then). False when no such window exists.
  virtual bool raiseWindowTitled(const std::string& browserId, const std::string& titlePrefix) = 0;

  // Selects the page tab named `title` in the browser's accessibility tree and raises its
  // window. False when no such tab is found.
  virtual bool selectPageTab(const std::string& browserId, const std::string& title) = 0;

  // One that finds nothing, so that a tab is only ever opened by its address (the browser
  // layer cannot reach the desktop's windows; the launcher's focuser brings its own).
  static std::shared_ptr<TabWindowActions> none();
};

}  // namespace mivora
