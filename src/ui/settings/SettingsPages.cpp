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

}  // namespace mivora
