#pragma once

#include <span>
#include <string_view>

#include "core/model/EnumText.h"

namespace mivora {

// The system actions offered as results, and the two permission prompts (last).
enum class SystemToggle {
  toggleDarkMode,
  wifiOn,
  wifiOff,
  doNotDisturb,
  sleep,
  lockScreen,
  emptyTrash,
  showHiddenFiles,
  hideHiddenFiles,
  allowFullDiskAccess,
  allowCalendarAccess,
};

template <>
struct EnumNames<SystemToggle> {
  static constexpr std::array<std::string_view, 11> names = {
      "toggleDarkMode", "wifiOn",          "wifiOff",         "doNotDisturb",
      "sleep",          "lockScreen",      "emptyTrash",      "showHiddenFiles",
      "hideHiddenFiles", "allowFullDiskAccess", "allowCalendarAccess"};
};

std::string_view title(SystemToggle toggle);
std::string_view subtitle(SystemToggle toggle);
// Lower-case keywords in their fixed order; an entry may hold several words.
std::span<const std::string_view> keywords(SystemToggle toggle);

}  // namespace mivora
