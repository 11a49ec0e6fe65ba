#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/AccessibilityTree.h"

namespace mivora {

// The accessibility trees of the session's accessibility bus (AT-SPI 2). An application is
// found by the process id of its windows, a window as the application's top-level child named
// like the window's title. Roles are given as `AccessibilityElement` names them; a press is the
// element's "click", "activate" or "press" action, else selecting it in its parent's
// selection (a tab in its tab list).
//
// Every message waits at most `kMessageTimeout` unless the tree is made with another wait;
// after one goes unanswered, the rest of that application's tree answers nothing at once. The
// library keeps one wait for the process: the tree that connects sets it. All calls go through
// one lock, as the library is not meant for concurrent use. Without a bus there are no trees.
class AtspiAccessibilityTree final : public AccessibilityTree {
 public:
  using WindowList = std::function<std::vector<DesktopWindow>()>;

  // `windows` lists the desktop's windows, for finding an application's processes.
  explicit AtspiAccessibilityTree(WindowList windows,
                                  std::chrono::milliseconds messageTimeout = kMessageTimeout);

  std::shared_ptr<AccessibilityElement> applicationElement(
      const RunningApplication& application) override;
  std::shared_ptr<AccessibilityElement> windowElement(const DesktopWindow& window) override;

 private:
  // Connects to the bus at the first use; false when there is none.
  bool connected();

  WindowList windows_;
  std::chrono::milliseconds messageTimeout_;
  std::once_flag connecting_;
  bool connected_ = false;  // set once under connecting_
};

}  // namespace mivora
