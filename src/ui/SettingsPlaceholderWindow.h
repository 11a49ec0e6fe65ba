#pragma once

#include <QWidget>

#include <string_view>

namespace mivora {

// Stands in for the settings window until it is built: lists every setting with its default
// and the file the settings are kept in.
class SettingsPlaceholderWindow : public QWidget {
 public:
  static constexpr int kWidth = 740;
  static constexpr int kHeight = 560;

  explicit SettingsPlaceholderWindow(QWidget* parent = nullptr);

  // "Show and hide Orvanta: Alt+Space": the stored hot key as this desktop names its keys.
  static QString hotkeyLabelText(std::string_view storedHotkeyName);
  // One line per setting: its key, its default, and for a stored hot-key name the keys it
  // stands for ("general_hotkey_display_name = "⌥ Space" (Alt+Space)").
  static QString settingsList();
};

}  // namespace mivora
