#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivora {

// One installed application as the application catalog lists it. Plans name applications by
// `name`, the display name.
struct AppEntry {
  std::string name;
  std::optional<std::string> bundleID;  // the desktop-file id
  std::optional<std::string> path;
  bool isBrowser = false;
  std::vector<std::string> aliases;  // other names the application is found by

  friend bool operator==(const AppEntry&, const AppEntry&) = default;
};

}  // namespace mivora
