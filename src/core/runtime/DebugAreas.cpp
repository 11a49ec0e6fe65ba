#include "core/runtime/DebugAreas.h"

#include <algorithm>
#include <cctype>

namespace mivora {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Component and area names are the program's own ASCII words.
std::string asciiLower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

bool hasWord(std::string_view name, std::string_view word) {
  while (!name.empty()) {
    const std::size_t end = std::min(name.find(' '), name.size());
    if (name.substr(0, end) == word) return true;
    name.remove_prefix(std::min(end + 1, name.size()));
  }
  return false;
}

}  // namespace

DebugAreas DebugAreas::everything() {
  DebugAreas areas;
  areas.everything_ = true;
  return areas;
}

DebugAreas DebugAreas::parse(std::string_view value) {
  DebugAreas areas;
  while (!value.empty()) {
    const std::size_t comma = std::min(value.find(','), value.size());
    const std::string area = asciiLower(trimmed(value.substr(0, comma)));
    value.remove_prefix(std::min(comma + 1, value.size()));
    if (area == "all" || area == "1") return everything();
    if (!area.empty()) areas.areas_.push_back(area);
  }
  return areas;
}

bool DebugAreas::covers(std::string_view component) const {
  if (everything_) return true;
  const std::string name = asciiLower(component);
  return std::any_of(areas_.begin(), areas_.end(), [&name](const std::string& area) {
    return name == area || hasWord(name, area);
  });
}

}  // namespace mivora
