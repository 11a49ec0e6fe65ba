#pragma once

#include <filesystem>

#include "platform/LoginItemService.h"

namespace mivora {

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/orvanta.desktop. It is
// enabled when the file exists and does not say Hidden=true.
class XdgAutostartLoginItem final : public LoginItemService {
 public:
  XdgAutostartLoginItem(std::filesystem::path entry, std::filesystem::path executable);
  static std::filesystem::path defaultEntryLocation();

  Status status() const override;
  std::optional<std::string> registerItem() override;
  std::optional<std::string> unregisterItem() override;

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
};

}  // namespace mivora
