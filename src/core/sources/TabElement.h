#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AccessibilityTree.h"

namespace mivora {

// What makes an accessibility element a tab, and the texts that name it. The window source
// offers tabs by these rules and the launcher finds a chosen tab again by them, so both read
// them here.
namespace TabElement {

inline constexpr std::size_t kMaxKeyCharacters = 1024;  // user-perceived characters

// The key of a tab element: its identifier, title, description and value, those present (empty
// ones included), joined with "|".
std::string key(const AccessibilityElement& element);

// Whether the element's role, subrole and role description, joined with spaces and
// lower-cased, contain "tab" and not "group": tab buttons are tabs, tab groups are not.
bool isTab(const AccessibilityElement& element);

// Whether the role is one whose content is a page (a scroll area or a web area), which walks
// never enter.
bool holdsPageContent(std::string_view role);

// The element's title, description and value, those present and not empty, in this order.
std::vector<std::string> texts(const AccessibilityElement& element);

}  // namespace TabElement
}  // namespace mivora
