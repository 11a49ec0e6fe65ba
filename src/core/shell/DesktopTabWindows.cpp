#include "core/shell/DesktopTabWindows.h"

#include "core/shell/AccessibilityTabSearch.h"
#include "platform/AccessibilityTree.h"
#include "platform/WindowManager.h"

namespace mivora {

bool DesktopTabWindows::raiseWindowTitled(const std::string& browserId,
                                          const std::string& titlePrefix) {
  if (titlePrefix.empty()) return false;
  const auto windows = WindowManager::shared();
  for (const DesktopWindow& window : windows->windows()) {
    if (window.applicationId == browserId && window.title.starts_with(titlePrefix)) {
      return windows->raiseWindow(browserId, window.title);
    }
  }
  return false;
}

bool DesktopTabWindows::selectPageTab(const std::string& browserId, const std::string& title) {
  const auto windows = WindowManager::shared();
  const auto tree = AccessibilityTree::shared();
  for (const DesktopWindow& window : windows->windows()) {
    if (window.applicationId != browserId) continue;
    const auto tab = AccessibilityTabSearch::findTitled(tree->windowElement(window), title);
    if (!tab || !AccessibilityTabSearch::select(*tab)) continue;
    windows->raiseWindow(browserId, window.title);
    return true;
  }
  return false;
}

}  // namespace mivora
