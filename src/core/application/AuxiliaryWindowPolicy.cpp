#include "core/application/AuxiliaryWindowPolicy.h"

namespace mivora {

void AuxiliaryWindowPolicy::windowClosing(int closingId, const std::vector<Window>& windows) {
  for (const Window& window : windows) {
    if (window.id != closingId && window.isVisible) return;
  }
  regular_ = false;
}

std::optional<int> AuxiliaryWindowPolicy::windowToBringBack(
    const std::vector<Window>& firstRunThenSettings) const {
  if (!regular_) return std::nullopt;
  for (const Window& window : firstRunThenSettings) {
    if (!window.isVisible) continue;
    if (window.isKey) return std::nullopt;
    return window.id;
  }
  return std::nullopt;
}

}  // namespace mivora
