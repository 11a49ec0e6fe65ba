#include "ui/settings/PrivacyPage.h"

#include <QVBoxLayout>

#include "ui/components/FormSection.h"
#include "ui/settings/SettingsPageContext.h"

namespace mivora {

PrivacyPage::PrivacyPage(const SettingsPageContext&, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new FormPage(this);
  page->finish();
  layout->addWidget(page);
}

}  // namespace mivora
