#include "ui/launcher/CandidateIconStyle.h"

#include "core/model/ResultKinds.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {

QColor CandidateIconStyle::color(const TileColor& tile) {
  if (!tile.name.empty()) return LauncherStyle::named(tile.name, tile.opacity);
  QColor opaque = QColor::fromRgbF(static_cast<float>(tile.red), static_cast<float>(tile.green),
                                   static_cast<float>(tile.blue));
  opaque.setAlphaF(static_cast<float>(tile.opacity));
  return opaque;
}

std::array<TileColor, 2> CandidateIconStyle::gradientColors(const SearchCandidate& candidate) {
  return ResultKinds::of(candidate.type()).tile(candidate).gradient;
}

std::string CandidateIconStyle::symbolIcon(const SearchCandidate& candidate) {
  return ResultKinds::of(candidate.type()).tile(candidate).symbol;
}

}  // namespace mivora
