#include "core/shell/presentation/PanelLayout.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "core/ranking/ResultGrouping.h"

namespace mivora::PanelLayout {

double listHeight(const std::vector<SearchCandidate>& candidates, std::size_t visibleLimit) {
  double total = 2 * listPadding;
  std::optional<std::string> previousSection;
  const std::size_t count = std::min(visibleLimit, candidates.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto section = candidates[i].metadataValue(std::string(MetadataKey::section));
    if (!section) {
      total += rowHeight;
      previousSection.reset();
      continue;
    }
    if (previousSection != section) total += sectionHeaderHeight;
    total += *section == ResultGrouping::topHit ? topHitRowHeight : rowHeight;
    previousSection = section;
  }
  return std::min(total, maxListHeight);
}

double height(const std::vector<SearchCandidate>& candidates, const PanelState& state) {
  double total = searchBarHeight;
  if (state.filterStripVisible) total += filterStripHeight;
  if (state.intentPillVisible) total += intentPillHeight;
  if (!candidates.empty()) {
    total += listHeight(candidates, kVisibleRowLimit) + footerHeight;
  } else if (state.hasQuery && !state.isSearching) {
    total += noResultsHeight + footerHeight;
  }
  if (state.previewVisible) total = std::max(total, minHeightWithPreview);
  if (state.menuOpen) total = std::max(total, minHeightWithMenu);
  return total;
}

}  // namespace mivora::PanelLayout
