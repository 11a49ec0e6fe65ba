#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// One installed application as the application catalog lists it. Plans name applications by
// `name`, the display name. Equal by all six fields, hashed by the first five.
struct AppEntry {
  std::string name;
  std::optional<std::string> bundleID;  // the desktop-file id
  std::optional<std::string> path;
  bool isBrowser = false;
  // Lower-case names a query may call the application by: longest first, no duplicates.
  std::vector<std::string> aliases;
  // What kind of program it is, as its desktop entry says (generic name, keywords, comment):
  // results match them below the name; queries never name the application by them.
  std::vector<std::string> kindWords;

  // An entry whose aliases are derived from its name and bundle identifier, together with the
  // lower-cased `extraAliases` (such as a localised name).
  static AppEntry make(std::string name, std::optional<std::string> bundleID,
                       std::optional<std::string> path, bool isBrowser,
                       const std::vector<std::string>& extraAliases = {});

  // The names a query may use for an application, lower-cased, at least 2 characters each,
  // possibly repeated. From the name without its numbers (a year or an edition): the words
  // with and without spaces; for one word its camel-case split ("PixelPad" → "pixel pad"); for
  // two words the second; for more, all but the first and the initials before the last word
  // ("Sky Note Editor" → "note editor", "sn editor", "sneditor"). From the bundle identifier:
  // its last component when it has at least 3 letters and nothing else and is not a common
  // word, and that component's camel-case split.
  static std::vector<std::string> derivedAliases(std::string_view name,
                                                 const std::optional<std::string>& bundleID);

  // The text split before every upper-case letter that follows a lower-case one, lower-cased
  // ("eBooks" → "e books"); nothing when there is no such place ("XMLPad").
  static std::optional<std::string> splitCamel(std::string_view text);

  friend bool operator==(const AppEntry&, const AppEntry&) = default;
};

}  // namespace mivora

template <>
struct std::hash<mivora::AppEntry> {
  std::size_t operator()(const mivora::AppEntry& entry) const noexcept;
};
