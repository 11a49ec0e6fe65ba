#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/localai/LocalAIStatus.h"
#include "core/model/SystemPermission.h"
#include "core/model/UserSettings.h"

namespace mivora {

// The status item's menu: its commands, and three warnings that show only while something
// needs the user (an essential permission missing, the local model not working, an update
// waiting). The tray draws what this model says; the warnings are recomputed each time the
// menu opens.
class StatusMenuModel {
 public:
  enum class Command {
    openPermissionsSettings,
    openSearchSettings,
    checkForUpdates,
    toggleLauncher,
    openSettings,
    exportSearchHistory,
    quit
  };

  struct Item {
    std::string title;                   // empty for a separator
    std::optional<Command> command;      // none for a separator
    std::string keyEquivalent;           // with ⌘ (Ctrl here): "," or "q"; empty for none
    std::string systemImage;             // symbol name; empty for none
    bool isHidden = false;
    bool isSeparator() const { return !command.has_value(); }
    friend bool operator==(const Item&, const Item&) = default;
  };

  // What the warnings are computed from when the menu opens.
  struct State {
    std::function<bool(SystemPermission)> isGranted;
    LocalAIStatus localAI;
    std::optional<std::string> availableVersion;
  };

  static constexpr std::size_t kPermissionWarning = 0;
  static constexpr std::size_t kLocalAIWarning = 1;
  static constexpr std::size_t kUpdateItem = 2;

  // `updaterAvailable`: whether "Check for Updates…" shows; fixed for the menu's life.
  // `hotkeyName`: the hot key's stored name, shown in the toggle's title as this desktop
  // names the keys ("⌥ Space" reads "Alt+Space").
  explicit StatusMenuModel(bool updaterAvailable,
                           std::string_view hotkeyName = UserSettings::kDefaultHotkeyDisplayName);

  const std::vector<Item>& items() const { return items_; }
  // The menu is opening: recomputes the three warnings.
  void refresh(const State& state);

 private:
  std::vector<Item> items_;
};

}  // namespace mivora
