#pragma once

#include <string_view>

namespace mivora::build {

// The program's identifier, under which its settings migrate from the older one.
inline constexpr std::string_view kBundleIdentifier = MIVORA_BUNDLE_IDENTIFIER;
// The version of this build (the project's version).
inline constexpr std::string_view kVersion = MIVORA_VERSION;
// The desktop-file id of the program and the instance name of its windows' WM_CLASS.
inline constexpr std::string_view kDesktopId = "orvanta";

}  // namespace mivora::build
