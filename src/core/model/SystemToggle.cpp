#include "core/model/SystemToggle.h"

#include <vector>

namespace mivora {
namespace {

struct ToggleText {
  std::string_view title;
  std::string_view subtitle;
  std::vector<std::string_view> keywords;
};

const std::array<ToggleText, enumCount<SystemToggle>()>& toggleTexts() {
  static const std::array<ToggleText, enumCount<SystemToggle>()> texts = {{
      {"Toggle Dark Mode", "Switch appearance between light and dark",
       {"dark", "light", "theme", "appearance", "night", "mode"}},
      {"Turn Wi-Fi On", "Enable the Wi-Fi radio",
       {"wifi", "wi-fi", "wireless", "network", "on", "enable", "connect"}},
      {"Turn Wi-Fi Off", "Disable the Wi-Fi radio",
       {"wifi", "wi-fi", "wireless", "network", "off", "disable", "airplane"}},
      {"Do Not Disturb", "Open notification settings to silence notifications",
       {"dnd", "focus", "quiet", "silence", "notifications", "mute"}},
      {"Sleep", "Put the computer to sleep now", {"sleep", "nap", "rest", "suspend", "standby"}},
      {"Lock Screen", "Lock the screen immediately", {"lock", "afk", "away", "secure", "screen"}},
      {"Empty Trash", "Permanently delete everything in the Trash",
       {"trash", "bin", "delete", "clean", "purge"}},
      {"Show Hidden Files", "Reveal dotfiles and hidden items in Files",
       {"hidden", "dotfiles", "invisible", "reveal", "file manager"}},
      {"Hide Hidden Files", "Hide dotfiles and hidden items in Files",
       {"hidden", "dotfiles", "invisible", "conceal", "file manager"}},
      {"Allow Orvanta to search Mail",
       "Orvanta can't read your mail folder. Choose Mail in Settings to see what it needs.",
       {"full disk access", "mail access", "allow orvanta"}},
      {"Allow Orvanta to search your calendar",
       "No readable calendar file found. Events stay on this computer.",
       {"calendar access"}},
  }};
  return texts;
}

const ToggleText& textOf(SystemToggle toggle) {
  return toggleTexts()[static_cast<std::size_t>(toggle)];
}

}  // namespace

std::string_view title(SystemToggle toggle) { return textOf(toggle).title; }
std::string_view subtitle(SystemToggle toggle) { return textOf(toggle).subtitle; }
std::span<const std::string_view> keywords(SystemToggle toggle) { return textOf(toggle).keywords; }

}  // namespace mivora
