#pragma once

#include <string_view>

namespace mivora {

// One colour of a result tile's gradient: a named launcher colour at an opacity, or an opaque
// sRGB colour. Plain data; the launcher turns it into a colour it paints.
struct TileColor {
  std::string_view name;  // a launcher colour name; empty for an sRGB colour
  double opacity = 1;
  double red = 0;  // sRGB components, 0…1, when `name` is empty
  double green = 0;
  double blue = 0;

  static constexpr TileColor named(std::string_view name, double opacity = 1) {
    return {name, opacity};
  }
  static constexpr TileColor srgb(double red, double green, double blue) {
    return {{}, 1, red, green, blue};
  }
  static constexpr TileColor grey(double white) { return srgb(white, white, white); }

  friend bool operator==(const TileColor&, const TileColor&) = default;
};

}  // namespace mivora
