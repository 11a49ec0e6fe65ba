#include "core/shell/AccessibilityTabSearch.h"

#include <utility>
#include <vector>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

using Attribute = AccessibilityElement::Attribute;

std::string textOf(const AccessibilityElement& element, Attribute attribute) {
  return element.attribute(attribute).value_or("");
}

// Scroll areas and web areas hold the page, never the tab bar.
bool holdsPageContent(const std::string& role) {
  return role == "AXScrollArea" || role == "AXWebArea" ||
         text::lowercased(role).find("web") != std::string::npos;
}

}  // namespace

std::string AccessibilityTabSearch::tabKey(const AccessibilityElement& element) {
  std::string key;
  bool first = true;
  for (const Attribute attribute :
       {Attribute::identifier, Attribute::title, Attribute::description, Attribute::value}) {
    const auto text = element.attribute(attribute);
    if (!text) continue;
    if (!first) key += '|';
    key += *text;
    first = false;
  }
  return text::graphemePrefix(key, kMaxKeyCharacters);
}

bool AccessibilityTabSearch::isTab(const AccessibilityElement& element) {
  std::string roles = textOf(element, Attribute::role);
  for (const Attribute attribute : {Attribute::subrole, Attribute::roleDescription}) {
    if (const auto text = element.attribute(attribute)) roles += ' ' + *text;
  }
  roles = text::lowercased(roles);
  return roles.find("tab") != std::string::npos && roles.find("group") == std::string::npos;
}

std::shared_ptr<AccessibilityElement> AccessibilityTabSearch::find(
    const std::shared_ptr<AccessibilityElement>& root, const std::string& key) {
  if (key.empty() || !root) return nullptr;
  std::vector<std::pair<std::shared_ptr<AccessibilityElement>, int>> stack{{root, 0}};
  int taken = 0;
  while (!stack.empty()) {
    if (taken >= kMaxElements) return nullptr;
    auto [element, depth] = std::move(stack.back());
    stack.pop_back();
    ++taken;
    if (depth > kMaxDepth) continue;
    if (holdsPageContent(textOf(*element, Attribute::role))) continue;
    if (isTab(*element) && tabKey(*element) == key) return element;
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
