#pragma once

#include <filesystem>
#include <string>

#include "platform/LoginItemService.h"

namespace mivora {

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/orvanta.desktop. It is
// enabled when the file exists and says neither Hidden=true nor
// X-GNOME-Autostart-enabled=false (which desktops write when the user switches it off there).
class XdgAutostartLoginItem final : public LoginItemService {
 public:
  // `searchPath` is the PATH the session starts programs with: when the "orvanta" found there
  // is `executable`, the entry starts it by name, else by its absolute path.
  XdgAutostartLoginItem(std::filesystem::path entry, std::filesystem::path executable,
                        std::string searchPath = {});
  static std::filesystem::path defaultEntryLocation();

  Status status() const override;
  std::optional<std::string> registerItem() override;
  std::optional<std::string> unregisterItem() override;

  // The entry's Exec value, escaped as desktop entries require.
  std::string execValue() const;

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
  std::string searchPath_;
};

}  // namespace mivora
