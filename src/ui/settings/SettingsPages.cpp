#include "ui/settings/SettingsPages.h"

#include "ui/settings/GeneralPage.h"
#include "ui/settings/PrivacyPage.h"
#include "ui/settings/SearchPage.h"

namespace mivora {

QWidget* makeSettingsPage(SettingsPage page, const SettingsPageContext& context) {
  switch (page) {
    case SettingsPage::general: return new GeneralPage(context);
    case SettingsPage::search: return new SearchPage(context);
    case SettingsPage::permissions: return new PrivacyPage(context);
  }
  return new GeneralPage(context);
}

void showSettingsSection(QWidget* page, SettingsSection section) {
  if (auto* search = dynamic_cast<SearchPage*>(page)) search->showSection(section);
}

}  // namespace mivora
