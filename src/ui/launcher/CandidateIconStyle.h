#pragma once

#include <QColor>

#include <array>
#include <string>
#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/model/TileColor.h"

namespace mivora {

// What the tile of a result without an icon of its own looks like: its gradient and its
// symbol, as the result's kind describes it (for system toggles, by words of the title).
class CandidateIconStyle {
 public:
  // The colour the launcher paints for a tile colour.
  static QColor color(const TileColor& tile);
  // The gradient from the top-left to the bottom-right corner.
  static std::array<TileColor, 2> gradientColors(const SearchCandidate& candidate);
  // The symbol name drawn on the tile.
  static std::string symbolIcon(const SearchCandidate& candidate);
};

}  // namespace mivora
