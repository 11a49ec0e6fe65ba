#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessWide.h"
#include "platform/WindowManager.h"

namespace mivora {

// One node of an application's accessibility tree: a window, a tab bar, a tab, a button…
// Every call is a message to the application and waits for it at most `kMessageTimeout`; a
// call that gets no answer in time answers as if the attribute were missing. Any thread.
class AccessibilityElement {
 public:
  // The text attributes the tab search reads. A number's value is given as its text. Roles
  // are named as "AX" and the role's name in upper camel case ("AXTable"); a page tab is
  // "AXRadioButton" with the subrole "AXTabButton" and the description "tab", a page tab list
  // "AXTabGroup" ("tab group"), a scroll pane "AXScrollArea" and a web document "AXWebArea".
  enum class Attribute { role, subrole, roleDescription, identifier, title, description, value };

  virtual ~AccessibilityElement() = default;

  // Nothing when the element does not have the attribute.
  virtual std::optional<std::string> attribute(Attribute attribute) const = 0;
  // In the application's order; empty when it has none or they cannot be read.
  virtual std::vector<std::shared_ptr<AccessibilityElement>> children() const = 0;

  // The element's default action (a tab: select it). False when it failed.
  virtual bool press() = 0;
  // Brings the element (a window, a tab) to the front. False when it failed.
  virtual bool raise() = 0;
  // Sets the numeric value (a tab: 1 selects it); failures are ignored.
  virtual void setValue(int value) = 0;
  // Gives or takes the keyboard focus; failures are ignored.
  virtual void setFocused(bool focused) = 0;
};

class AccessibilityTree;
template <>
std::shared_ptr<AccessibilityTree> platformDefault<AccessibilityTree>();
// The same trees waiting up to the given time for each message instead of `kMessageTimeout`:
// for a diagnostic tool on a machine too busy for the launcher's own wait.
template <>
std::shared_ptr<AccessibilityTree> platformDefault<AccessibilityTree, std::chrono::milliseconds>(
    std::chrono::milliseconds& messageTimeout);

// The accessibility trees of running applications.
class AccessibilityTree {
 public:
  // How long one message to an application may take before it counts as unanswered.
  static constexpr std::chrono::milliseconds kMessageTimeout{150};

  virtual ~AccessibilityTree() = default;

  // The root element of the application's tree; nothing when accessibility is not available
  // or the application does not expose a tree.
  virtual std::shared_ptr<AccessibilityElement> applicationElement(
      const RunningApplication& application) = 0;

  // The top-level element of a window: of the application whose process is the window's,
  // the child whose name is the window's title. Nothing when accessibility is not available,
  // the process exposes no tree or no child has that name.
  virtual std::shared_ptr<AccessibilityElement> windowElement(const DesktopWindow& window) = 0;

  // No trees at all.
  static std::shared_ptr<AccessibilityTree> none();

  // The process-wide trees: the accessibility bus of the session unless a test replaced it.
  static std::shared_ptr<AccessibilityTree> shared() {
    return ProcessWide<AccessibilityTree>::shared();
  }
  // Tests only: replaces the shared trees (nullptr restores the default).
  static void setShared(std::shared_ptr<AccessibilityTree> trees) {
    ProcessWide<AccessibilityTree>::setShared(std::move(trees));
  }
};

}  // namespace mivora
