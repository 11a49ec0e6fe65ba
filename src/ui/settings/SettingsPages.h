#pragma once

#include "core/shell/settings/SettingsPage.h"

class QWidget;

namespace mivora {

struct SettingsPageContext;

// The registration point of the pages: the widget of each page, made anew each time the page
// is selected (so it starts from its initial state). Each page is one widget class in
// ui/settings/ over a view model in core/shell/settings/.
QWidget* makeSettingsPage(SettingsPage page, const SettingsPageContext& context);
// Shows a place on a page made by `makeSettingsPage`; a page without that place stays as it is.
void showSettingsSection(QWidget* page, SettingsSection section);

}  // namespace mivora
