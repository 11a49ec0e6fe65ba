#include "core/shell/settings/SettingsPage.h"

#include "core/model/SystemPermission.h"

namespace mivora {

namespace {

struct PageFacts {
  std::string_view id;
  std::string_view title;
  std::string_view symbol;
  std::string_view tileColour;
};

constexpr std::array<PageFacts, 3> kFacts = {{
    {"general", "General", "gearshape.fill", "#8e8e93"},
    {"search", "Search", "magnifyingglass", "#0a84ff"},
    {"permissions", "Privacy & Permissions", "hand.raised.fill", "#30b158"},
}};

const PageFacts& facts(SettingsPage page) { return kFacts[static_cast<std::size_t>(page)]; }

}  // namespace

std::string_view pageId(SettingsPage page) { return facts(page).id; }
std::string_view pageTitle(SettingsPage page) { return facts(page).title; }
std::string_view pageSymbol(SettingsPage page) { return facts(page).symbol; }
std::string_view pageTileColour(SettingsPage page) { return facts(page).tileColour; }

SettingsLocation settingsLocation(std::string_view anchor) {
  if (anchor == kCalendarFoldersAnchor) {
    return {SettingsPage::search, SettingsSection::calendarFolders};
  }
  if (anchor == kMailAnchor) return {SettingsPage::search, SettingsSection::sources};
  return {SettingsPage::permissions, std::nullopt};
}

std::optional<SettingsPage> pageFromId(std::string_view id) {
  for (const SettingsPage page : kSettingsPages) {
    if (pageId(page) == id) return page;
  }
  return std::nullopt;
}

}  // namespace mivora
