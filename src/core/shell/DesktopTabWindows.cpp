#include "core/shell/DesktopTabWindows.h"

#include <thread>
#include <utility>

#include "core/shell/AccessibilityTabSearch.h"
#include "platform/AccessibilityTree.h"
#include "platform/WindowManager.h"

namespace mivora {

DesktopTabWindows::DesktopTabWindows(std::shared_ptr<WindowManager> windows,
                                     std::shared_ptr<AccessibilityTree> tree,
                                     std::function<void(std::chrono::milliseconds)> pause)
    : windows_(std::move(windows)),
      tree_(std::move(tree)),
      pause_(pause ? std::move(pause)
                   : [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }) {}

bool DesktopTabWindows::raiseWindowTitled(const std::string& browserId,
                                          const std::string& titlePrefix) {
  if (titlePrefix.empty()) return false;
  const auto& windows = windows_;
  for (const DesktopWindow& window : windows->windows()) {
    if (window.applicationId == browserId && window.title.starts_with(titlePrefix)) {
      return windows->raiseWindow(browserId, window.title);
    }
  }
  return false;
}

bool DesktopTabWindows::selectPageTab(const std::string& browserId, const std::string& title) {
  const auto& windows = windows_;
  const auto& tree = tree_;
  for (const DesktopWindow& window : windows->windows()) {
    if (window.applicationId != browserId) continue;
    const auto tab = AccessibilityTabSearch::findTitled(tree->windowElement(window), title);
    if (!tab) continue;
    if (AccessibilityTabSearch::select(*tab)) {
      windows->raiseWindow(browserId, window.title);
      return true;
    }
    if (const auto shown = titleShowing(browserId, window.id, title)) {
      windows->raiseWindow(browserId, *shown);
      return true;
    }
  }
  return false;
}

std::optional<std::string> DesktopTabWindows::titleShowing(const std::string& browserId,
                                                           std::uint32_t windowId,
                                                           const std::string& title) const {
  const auto& windows = windows_;
  for (auto waited = std::chrono::milliseconds(0);; waited += kTitlePoll) {
    for (const DesktopWindow& window : windows->windows()) {
      if (window.id == windowId && window.applicationId == browserId &&
          window.title.starts_with(title)) {
        return window.title;
      }
    }
    if (waited >= kTitleWait) return std::nullopt;
    pause_(kTitlePoll);
  }
}

}  // namespace mivora
