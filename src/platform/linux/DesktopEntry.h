#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The keys of a .desktop file's "[Desktop Entry]" group that say which application it is
// and whether a launcher shows it. Other groups (actions) and other keys are ignored.
struct DesktopEntry {
  std::string type;                          // "Application", "Link", "Directory"
  std::optional<std::string> name;           // Name=
  std::optional<std::string> localizedName;  // the Name[…] that best fits the locale
  bool noDisplay = false;
  bool hidden = false;  // the entry counts as deleted
  std::vector<std::string> mimeTypes;
  // What the application is, each in the locale's best form, else as written: GenericName=,
  // Keywords= and Comment=.
  std::optional<std::string> genericName;
  std::vector<std::string> keywords;
  std::optional<std::string> comment;
  std::optional<std::string> tryExec;   // TryExec=: a program that must be installed
  std::vector<std::string> onlyShowIn;  // OnlyShowIn=: the desktops that show it, when given
  std::vector<std::string> notShowIn;   // NotShowIn=: desktops that do not

  // Reads the text of a desktop entry with GLib's key-file reader; what is not a well-formed
  // line is skipped, so any text gives an entry, and a value that is not UTF-8 counts as
  // missing. `messagesLocale` is a POSIX locale name such as "de_DE.UTF-8@euro" (empty, "C" or
  // "POSIX": no localised name).
  static DesktopEntry parse(std::string_view text, std::string_view messagesLocale);

  // Whether a menu of the desktops `currentDesktops` (XDG_CURRENT_DESKTOP: names separated by
  // ":") shows the entry, as GIO's g_desktop_app_info_get_show_in decides: the first of those
  // desktops that OnlyShowIn or NotShowIn names decides; when none does, it is shown unless
  // OnlyShowIn is given.
  bool isShownIn(std::string_view currentDesktops) const;

  // The locale suffixes that match a POSIX locale name, best first: "de_DE.UTF-8@euro" gives
  // de_DE@euro, de_DE, de@euro, de.
  static std::vector<std::string> localeKeys(std::string_view messagesLocale);

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

}  // namespace mivora
