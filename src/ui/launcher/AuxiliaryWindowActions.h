#pragma once

#include <functional>

class QWidget;

namespace mivora {

// The application's commands on its own windows, where other desktops have a menu bar:
// Ctrl+, opens the settings, Ctrl+Q quits.
void addAuxiliaryWindowActions(QWidget& window, std::function<void()> openSettings,
                               std::function<void()> quit);
// Ctrl+W and Escape close the window, as in other desktop programs.
void addCloseWindowActions(QWidget& window);

}  // namespace mivora
