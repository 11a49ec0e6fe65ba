#pragma once

#include <QColor>

#include <array>
#include <string>
#include <string_view>

#include "core/model/SearchCandidate.h"

namespace mivora {

// One colour of a result tile's gradient: a named launcher colour at an opacity, or an opaque
// sRGB colour.
struct TileColor {
  std::string_view name;  // a `LauncherStyle::named` name; empty for an sRGB colour
  double opacity = 1;
  double red = 0;  // sRGB components, 0…1, when `name` is empty
  double green = 0;
  double blue = 0;

  static TileColor named(std::string_view name, double opacity = 1) { return {name, opacity}; }
  static TileColor srgb(double red, double green, double blue) { return {{}, 1, red, green, blue}; }
  static TileColor grey(double white) { return srgb(white, white, white); }

  QColor color() const;

  friend bool operator==(const TileColor&, const TileColor&) = default;
};

// What the tile of a result without an icon of its own looks like: its gradient and its
// symbol, chosen by the result's kind and, for system toggles, by words of the title.
class CandidateIconStyle {
 public:
  // The gradient from the top-left to the bottom-right corner.
  static std::array<TileColor, 2> gradientColors(const SearchCandidate& candidate);
  // The symbol name drawn on the tile.
  static std::string symbolIcon(const SearchCandidate& candidate);
};

}  // namespace mivora
