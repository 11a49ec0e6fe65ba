#pragma once

#include <QColor>
#include <QFont>

#include <string_view>

class QWidget;

namespace mivora {

// The launcher's named colours and fonts. Sizes are in device-independent pixels, the unit
// every size of the launcher is given in; colours follow the light or dark appearance.
class LauncherStyle {
 public:
  // Whether the widget's palette shows the dark appearance (its window colour is dark).
  static bool isDark(const QWidget* widget);

  static QColor primary(bool dark, double opacity = 1);
  static QColor secondary(bool dark, double opacity = 1);
  static QColor tertiary(bool dark, double opacity = 1);
  static QColor accent(double opacity = 1);
  static QColor white(double opacity = 1);
  static QColor black(double opacity = 1);
  // "blue", "cyan", "indigo", "purple", "teal", "orange", "pink", "red", "yellow", "green",
  // "white", "black", "clear"; anything else is the accent colour.
  static QColor named(std::string_view name, double opacity = 1);

  // The system font at `pixelSize` (fractions kept), with the weight; `rounded` asks for the
  // rounded design where the system has one.
  static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool rounded = false);
};

}  // namespace mivora
