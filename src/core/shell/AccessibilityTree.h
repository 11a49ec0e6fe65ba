#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowManager.h"

namespace mivora {

// One node of an application's accessibility tree: a window, a tab bar, a tab, a button…
// Every call is a message to the application and may wait for it briefly; main thread only.
class AccessibilityElement {
 public:
  // The text attributes the tab search reads. A number's value is given as its text.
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

// The accessibility trees of running applications.
class AccessibilityTree {
 public:
  virtual ~AccessibilityTree() = default;

  // Main thread. The root element of the application's tree; nothing when accessibility is
  // not available or the application does not expose a tree.
  virtual std::shared_ptr<AccessibilityElement> applicationElement(
      const RunningApplication& application) = 0;

  // What there is until an accessibility bus is read: no trees.
  static std::shared_ptr<AccessibilityTree> none();
};

}  // namespace mivora
