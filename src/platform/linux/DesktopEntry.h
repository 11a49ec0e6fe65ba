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

  // Reads the text of a desktop entry; what is not a well-formed line is skipped, so any text
  // gives an entry. `messagesLocale` is a POSIX locale name such as "de_DE.UTF-8@euro" (empty,
  // "C" or "POSIX": no localised name).
  static DesktopEntry parse(std::string_view text, std::string_view messagesLocale);

  // The locale suffixes that match a POSIX locale name, best first: "de_DE.UTF-8@euro" gives
  // de_DE@euro, de_DE, de@euro, de.
  static std::vector<std::string> localeKeys(std::string_view messagesLocale);

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

}  // namespace mivora
