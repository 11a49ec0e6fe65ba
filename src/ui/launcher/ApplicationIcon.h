#pragma once

#include <QIcon>

namespace mivora {

// Orvanta's own icon (the bundle's "orvanta.svg", which is also installed into the hicolor
// theme for the desktop entry): the windows' icon and the tray's.
class ApplicationIcon {
 public:
  // Main thread. An empty icon when the bundle lacks the file.
  static QIcon icon();
};

}  // namespace mivora
