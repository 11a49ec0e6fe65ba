#pragma once

#include <memory>

#include "core/model/SearchCandidate.h"

namespace mivora {

class AccessibilityTree;
class ApplicationLauncher;
class InstalledApplications;
class WindowManager;

// Brings a browser tab result's tab to the front.
class BrowserTabFocuser {
 public:
  virtual ~BrowserTabFocuser() = default;

  // Main thread; may wait for the browser. True when the tab is now in front.
  virtual bool focusTab(const SearchCandidate& candidate) = 0;

  // The program's: raises the window showing the tab among the desktop's `windows` (pressing
  // its page tab in the browser's accessibility `tree`), else opens its address in the browser
  // of the `installed` applications, through `launcher`.
  static std::shared_ptr<BrowserTabFocuser> standard(
      std::shared_ptr<WindowManager> windows, std::shared_ptr<AccessibilityTree> tree,
      std::shared_ptr<InstalledApplications> installed,
      std::shared_ptr<ApplicationLauncher> launcher);
};

}  // namespace mivora
