#include "core/understanding/analysis/Delexicalizer.h"

#include <optional>
#include <string_view>

namespace mivora::analysis {
namespace {

std::optional<std::string_view> placeholder(Role role) {
  switch (role) {
    case Role::time:
      return "TIME";
    case Role::app:
      return "APP";
    case Role::browser:
      return "BROWSER";
    case Role::person:
      return "PERSON";
    case Role::symbol:
      return "SYMBOL";
    case Role::filename:
      return "FILENAME";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string delexicalize(const std::vector<std::string>& tokens, const std::vector<Role>& roles) {
  std::string text;
  std::optional<std::string_view> lastPlaceholder;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto replacement = placeholder(roles[i]);
    if (replacement && replacement == lastPlaceholder) continue;
    if (!text.empty()) text += ' ';
    text += replacement ? *replacement : std::string_view(tokens[i]);
    lastPlaceholder = replacement;
  }
  return text;
}

}  // namespace mivora::analysis
