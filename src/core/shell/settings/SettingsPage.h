#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace mivora {

// The pages of the settings window, in sidebar order.
enum class SettingsPage { general, search, permissions };

inline constexpr std::array<SettingsPage, 3> kSettingsPages = {
    SettingsPage::general, SettingsPage::search, SettingsPage::permissions};

// A place inside a page that a request may ask to be shown: the Search page's sources (the
// mail switch) and its calendar folders.
enum class SettingsSection { sources, calendarFolders };

// A page, and a place on it.
struct SettingsLocation {
  SettingsPage page = SettingsPage::general;
  std::optional<SettingsSection> section;
  friend bool operator==(const SettingsLocation&, const SettingsLocation&) = default;
};

// Where a permission's settings anchor (`openSettingsPane`) leads in Orvanta's own settings:
// the calendar's to the calendar folders, mail's to the sources, any other to Privacy &
// Permissions, where each permission's row says what Linux needs.
SettingsLocation settingsLocation(std::string_view anchor);

// "general", "search", "permissions": the page's id, as requests name it.
std::string_view pageId(SettingsPage page);
// The page of an id; nothing for any other text.
std::optional<SettingsPage> pageFromId(std::string_view id);
// The sidebar title ("General", "Search", "Privacy & Permissions").
std::string_view pageTitle(SettingsPage page);
// The sidebar icon as a symbol name ("gearshape.fill", …); the view maps it to its theme.
std::string_view pageSymbol(SettingsPage page);
// The colour of the icon's tile as "#rrggbb".
std::string_view pageTileColour(SettingsPage page);

}  // namespace mivora
