#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace mivora {

// The symbol names the launcher uses for icons that are not a file's or an application's own,
// mapped to icons of the freedesktop icon theme, with bundled pictures for the few names no
// theme has.
class SymbolIcons {
 public:
  // The icon for a symbol name; never null for a name of `knownNames()`. An unknown name gets
  // a generic icon.
  static QIcon icon(std::string_view symbolName);
  // Every symbol name the launcher draws.
  static std::vector<std::string_view> knownNames();

  // Main thread. The symbol drawn in one colour, `sizePx` device-independent pixels square at
  // the device pixel ratio `dpr`: symbols are drawn in the colour of the text beside them.
  static QPixmap pixmap(std::string_view symbolName, int sizePx, const QColor& color, qreal dpr);
  // Main thread. Draws the symbol `sizePx` square, centred in `box`, in one colour.
  static void paint(QPainter& painter, const QRectF& box, std::string_view symbolName,
                    double sizePx, const QColor& color);

  // The icon-theme name a symbol is drawn from, or nothing when it has none.
  static std::optional<QString> themeName(std::string_view symbolName);
  // The bundled picture of a symbol ("symbols/<name>.svg" in the resource bundle), or nothing
  // when the bundle has none.
  static std::optional<std::filesystem::path> bundledFile(std::string_view symbolName);
};

}  // namespace mivora
