#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/browser/TabWindowActions.h"

namespace mivora {

class AccessibilityTree;
class WindowManager;

// Focusing a browser tab through the desktop: the window list of the window manager and the
// browser's accessibility tree it is given, as they are at the time of the call.
class DesktopTabWindows final : public TabWindowActions {
 public:
  // How long a browser whose tab press went unanswered may take to show the tab's title.
  static constexpr std::chrono::milliseconds kTitleWait{1000};
  static constexpr std::chrono::milliseconds kTitlePoll{50};

  // `pause` waits between two looks at the window list (the thread's sleep unless given).
  DesktopTabWindows(std::shared_ptr<WindowManager> windows, std::shared_ptr<AccessibilityTree> tree,
                    std::function<void(std::chrono::milliseconds)> pause = {});

  bool raiseWindowTitled(const std::string& browserId, const std::string& titlePrefix) override;
  // A browser busy switching tabs may answer the press after the accessibility bus has given
  // up on it: the tab counts as selected too when its window's title shows the tab's title
  // within `kTitleWait`.
  bool selectPageTab(const std::string& browserId, const std::string& title) override;

 private:
  // The window's title once it begins with `title`; nothing when it does not within the wait.
  std::optional<std::string> titleShowing(const std::string& browserId, std::uint32_t windowId,
                                          const std::string& title) const;

  const std::shared_ptr<WindowManager> windows_;
  const std::shared_ptr<AccessibilityTree> tree_;
  std::function<void(std::chrono::milliseconds)> pause_;
};

}  // namespace mivora
