#pragma once

#include <filesystem>

#include "platform/Paths.h"

namespace mivora {

// The two folders under which browsers keep their profiles: the home folder (Firefox, and the
// Flatpak and Snap packages) and the configuration folder (the Chromium family).
struct BrowserHomes {
  std::filesystem::path home;
  std::filesystem::path configHome;

  static BrowserHomes forCurrentUser() { return {paths::home(), paths::xdgConfigHome()}; }
};

}  // namespace mivora
