#pragma once

#include "platform/ApplicationLauncher.h"

namespace mivora {

// Opens through GIO: the desktop entries of the XDG data folders, the default applications
// of mimeapps.list, and the content type that shared-mime-info gives a file by its name and
// first bytes, read through the door to the user's storage (no application is found for a file
// whose storage waits).
class GioApplicationLauncher final : public ApplicationLauncher {
 public:
  bool openWithDefault(const std::string& uri) override;
  bool openWith(const std::filesystem::path& desktopEntry,
                const std::vector<std::string>& uris) override;
  std::optional<InstalledApplication> defaultApplicationFor(
      const std::filesystem::path& file) const override;
  std::vector<InstalledApplication> applicationsFor(
      const std::filesystem::path& file) const override;
};

}  // namespace mivora
