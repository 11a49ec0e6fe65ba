#include "core/shell/AccessibilityTabSearch.h"

#include <functional>
#include <utility>
#include <vector>

#include "core/runtime/Text.h"
#include "core/sources/TabElement.h"

namespace mivora {
namespace {

using Attribute = AccessibilityElement::Attribute;

}  // namespace

std::string AccessibilityTabSearch::tabKey(const AccessibilityElement& element) {
  return text::graphemePrefix(TabElement::key(element), kMaxKeyCharacters);
}

bool AccessibilityTabSearch::isTab(const AccessibilityElement& element) {
  return TabElement::isTab(element);
}

std::shared_ptr<AccessibilityElement> AccessibilityTabSearch::find(
    const std::shared_ptr<AccessibilityElement>& root, const std::string& key) {
  if (key.empty()) return nullptr;
  return firstTab(root, [&key](const AccessibilityElement& tab) { return tabKey(tab) == key; });
}

std::shared_ptr<AccessibilityElement> AccessibilityTabSearch::findTitled(
    const std::shared_ptr<AccessibilityElement>& root, const std::string& title) {
  if (title.empty()) return nullptr;
  return firstTab(root, [&title](const AccessibilityElement& tab) {
    return tab.attribute(Attribute::title) == title;
  });
}

std::shared_ptr<AccessibilityElement> AccessibilityTabSearch::firstTab(
    const std::shared_ptr<AccessibilityElement>& root,
    const std::function<bool(const AccessibilityElement&)>& wanted) {
  if (!root) return nullptr;
  std::vector<std::pair<std::shared_ptr<AccessibilityElement>, int>> stack{{root, 0}};
  int taken = 0;
  while (!stack.empty()) {
    if (taken >= kMaxElements) return nullptr;
    auto [element, depth] = std::move(stack.back());
    stack.pop_back();
    ++taken;
    if (depth > kMaxDepth) continue;
    if (TabElement::holdsPageContent(element->attribute(Attribute::role).value_or(""))) continue;
    if (isTab(*element) && wanted(*element)) return element;
    auto children = element->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.emplace_back(std::move(*child), depth + 1);
    }
  }
  return nullptr;
}

bool AccessibilityTabSearch::select(AccessibilityElement& tab) {
  if (tab.press()) return true;
  tab.setValue(1);
  tab.setFocused(true);
  return tab.raise();
}

}  // namespace mivora
