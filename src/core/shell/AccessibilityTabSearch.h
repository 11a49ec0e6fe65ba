#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/sources/TabElement.h"
#include "platform/AccessibilityTree.h"

namespace mivora {

// Finds a browser tab in an application's accessibility tree by its stored key. Only the
// browser's chrome is walked: scroll and web areas (the page content) are never entered, and
// the walk is bounded in elements and depth.
class AccessibilityTabSearch {
 public:
  static constexpr int kMaxElements = 1200;
  static constexpr int kMaxDepth = 16;
  static constexpr std::size_t kMaxKeyCharacters = TabElement::kMaxKeyCharacters;

  // The key that names a tab element: its identifier, title, description and value, those
  // present, joined with "|" and cut to `kMaxKeyCharacters`. The window source stores the
  // same key for each tab result, so the two must stay identical.
  static std::string tabKey(const AccessibilityElement& element);

  // Whether the element's role, subrole and role description say it is a tab (and not a
  // tab group).
  static bool isTab(const AccessibilityElement& element);

  // The first tab, depth first in the application's order, whose key equals `key`; nothing
  // when the key is empty or no such tab lies within the bounds.
  static std::shared_ptr<AccessibilityElement> find(
      const std::shared_ptr<AccessibilityElement>& root, const std::string& key);

  // The first tab, in the same walk, whose title is `title`; nothing when the title is empty.
  static std::shared_ptr<AccessibilityElement> findTitled(
      const std::shared_ptr<AccessibilityElement>& root, const std::string& title);

  // Selects the tab: presses it, or when that fails sets its value to 1, focuses and raises
  // it. True when the press or the raise succeeded.
  static bool select(AccessibilityElement& tab);

 private:
  // The first tab, depth first within the bounds, that `wanted` accepts.
  static std::shared_ptr<AccessibilityElement> firstTab(
      const std::shared_ptr<AccessibilityElement>& root,
      const std::function<bool(const AccessibilityElement&)>& wanted);
};

}  // namespace mivora
