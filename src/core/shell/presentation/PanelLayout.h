#pragma once

#include <cstddef>
#include <vector>

namespace mivora {
class SearchCandidate;
}

// The launcher panel's geometry, in points (the animation in seconds), and the heights the
// panel is resized to after each search. Pure.
namespace mivora::PanelLayout {

inline constexpr double width = 680;
inline constexpr double previewWidth = 300;
inline constexpr double searchBarHeight = 64;
inline constexpr double rowHeight = 46;
inline constexpr double topHitRowHeight = 64;
inline constexpr double sectionHeaderHeight = 26;
inline constexpr double listPadding = 8;  // above and below the list
inline constexpr double footerHeight = 40;
inline constexpr double filterStripHeight = 40;
inline constexpr double intentPillHeight = 34;
inline constexpr double noResultsHeight = 104;
inline constexpr double maxListHeight = 388;  // taller lists scroll
inline constexpr double minHeightWithPreview = 400;
inline constexpr double minHeightWithMenu = 350;
inline constexpr double animationDuration = 0.22;

// Rows measured for the panel height.
inline constexpr std::size_t kVisibleRowLimit = 30;

// What besides the results decides the panel's height.
struct PanelState {
  bool hasQuery = false;
  bool isSearching = false;
  bool filterStripVisible = false;
  bool intentPillVisible = false;
  bool previewVisible = false;
  bool menuOpen = false;
};

// The list's height for its first `visibleLimit` rows: padding, a header wherever the
// section changes, a taller "Top Hit" row; never more than `maxListHeight`.
double listHeight(const std::vector<SearchCandidate>& candidates, std::size_t visibleLimit);

// The whole panel's height for the painted results in the given state.
double height(const std::vector<SearchCandidate>& candidates, const PanelState& state);

}  // namespace mivora::PanelLayout
