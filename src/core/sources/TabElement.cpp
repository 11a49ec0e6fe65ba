#include "core/sources/TabElement.h"

#include "core/runtime/Text.h"

namespace mivora::TabElement {
namespace {

using Attribute = AccessibilityElement::Attribute;

}  // namespace

std::string key(const AccessibilityElement& element) {
  std::string joined;
  bool first = true;
  for (const Attribute attribute :
       {Attribute::identifier, Attribute::title, Attribute::description, Attribute::value}) {
    const auto text = element.attribute(attribute);
    if (!text) continue;
    if (!first) joined += '|';
    joined += *text;
    first = false;
  }
  return joined;
}

bool isTab(const AccessibilityElement& element) {
  std::string roles = element.attribute(Attribute::role).value_or("");
  for (const Attribute attribute : {Attribute::subrole, Attribute::roleDescription}) {
    if (const auto text = element.attribute(attribute)) roles += ' ' + *text;
  }
  roles = text::lowercased(roles);
  return roles.find("tab") != std::string::npos && roles.find("group") == std::string::npos;
}

bool holdsPageContent(std::string_view role) {
  return role == "AXScrollArea" || role == "AXWebArea" ||
         text::lowercased(role).find("web") != std::string::npos;
}

std::vector<std::string> texts(const AccessibilityElement& element) {
  std::vector<std::string> found;
  for (const Attribute attribute : {Attribute::title, Attribute::description, Attribute::value}) {
    auto text = element.attribute(attribute);
    if (text && !text->empty()) found.push_back(std::move(*text));
  }
  return found;
}

}  // namespace mivora::TabElement
