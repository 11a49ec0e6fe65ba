#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivora {

class GlobalShortcutManager;
class UserSettings;

// The General page without its widgets: the hot key, launch at login, the launcher's four
// switches and the About lines. Every change is stored at once; a change the settings file
// would not take, or a hot key another program holds, leaves the previous value in place and
// a footnote saying why. Main thread only.
class GeneralPageModel {
 public:
  // One entry of the hot-key picker: the stored tag, its key code and modifier mask, and the
  // label shown on this desktop ("Alt+Space").
  struct HotkeyChoice {
    std::string_view tag;
    std::uint32_t keyCode;
    std::uint32_t modifiers;
    std::string_view label;
  };

  GeneralPageModel(std::shared_ptr<UserSettings> settings,
                   std::shared_ptr<GlobalShortcutManager> shortcuts);

  // The five entries, in picker order.
  static std::span<const HotkeyChoice> hotkeyChoices();
  // The mask a stored tag stands for; any unknown tag stands for Alt (2048).
  static std::uint32_t modifiersForTag(std::string_view tag);
  // "Alt+Space" for "⌥ Space"; an unknown tag is shown as stored.
  static std::string hotkeyLabel(std::string_view tag);

  // The stored tag: the picker's selection.
  std::string hotkey() const;
  // Stores the tag with its key code and mask and registers it at once. When the combination
  // cannot be grabbed, the previous one is registered and stored again and `notice()` says
  // the key is taken.
  void applyHotkey(std::string_view tag);

  bool launchAtLogin() const;
  void setLaunchAtLogin(bool value);
  bool previewPane() const;
  void setPreviewPane(bool value);
  bool autoPasteClipboard() const;
  void setAutoPasteClipboard(bool value);
  bool showSuggestions() const;
  void setShowSuggestions(bool value);
  bool learnFromChoices() const;
  void setLearnFromChoices(bool value);

  // The footnote of the last change that did not take; nothing after one that did.
  const std::optional<std::string>& notice() const { return notice_; }
  // While another program holds the stored hot key: "Alt+Space is used by another program —
  // choose another shortcut"; nothing while it works (or no window system takes hot keys).
  std::optional<std::string> hotkeyProblem() const;
  // "<key> is used by another program — choose another shortcut" for a stored tag.
  static std::string takenHotkeyText(std::string_view tag);
  // "Orvanta 1.2.0" (the version "—" when unknown).
  static std::string versionLine();

  // Runs after a change, so the view reads the values again.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void write(const std::function<void()>& assign, const std::function<void()>& restore);
  void changed();

  std::shared_ptr<UserSettings> settings_;
  std::shared_ptr<GlobalShortcutManager> shortcuts_;
  std::optional<std::string> notice_;
  std::function<void()> onChange_;
};

}  // namespace mivora
