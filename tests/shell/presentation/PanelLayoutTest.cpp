#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/shell/presentation/PanelLayout.h"
#include "ranking/ShapingTestSupport.h"

namespace mivora {
namespace {

using shaping_test::ofType;

// One row per title; an empty title is a row without a section.
std::vector<SearchCandidate> rows(const std::vector<std::string>& sections) {
  std::vector<SearchCandidate> list;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    SearchCandidate row = ofType(SearchCandidateType::application, std::to_string(i));
    if (!sections[i].empty()) row.metadata()[std::string(MetadataKey::section)] = sections[i];
    list.push_back(row);
  }
  return list;
}

struct ListCase {
  const char* name;
  std::vector<std::string> sections;
  std::size_t visibleLimit;
  double height;
};

class PanelListHeight : public testing::TestWithParam<ListCase> {};

TEST_P(PanelListHeight, addsRowsHeadersAndPadding) {
  EXPECT_DOUBLE_EQ(PanelLayout::listHeight(rows(GetParam().sections), GetParam().visibleLimit),
                   GetParam().height);
}

const std::string kTop = "Top Hit";
const std::string kApps = "Applications";

INSTANTIATE_TEST_SUITE_P(
    PanelLayout, PanelListHeight,
    testing::Values(
        ListCase{"empty", {}, 30, 16}, ListCase{"topHitAlone", {kTop}, 30, 106},
        ListCase{"topHitAndOneSection", {kTop, kApps, kApps, kApps}, 30, 270},
        ListCase{
            "cappedAtTheMaximum", {kTop, kApps, kApps, kApps, kApps, kApps, kApps, kApps}, 30, 388},
        ListCase{"onlyVisibleRowsCount", {kTop, kApps, kApps, kApps}, 2, 16 + 26 + 64 + 26 + 46},
        ListCase{"unsectionedRowsHaveNoHeaders", {"", "", ""}, 30, 16 + 3 * 46},
        ListCase{
            "aReturningSectionGetsAHeaderAgain", {kApps, "Windows", kApps}, 30, 16 + 3 * (26 + 46)},
        ListCase{
            "aRowWithoutSectionBreaksTheRun", {kApps, "", kApps}, 30, 16 + 26 + 46 + 46 + 26 + 46}),
    rowName);

struct PanelCase {
  const char* name;
  std::size_t results;
  PanelLayout::PanelState state;
  double height;
};

class PanelHeight : public testing::TestWithParam<PanelCase> {};

TEST_P(PanelHeight, stacksTheVisibleParts) {
  std::vector<std::string> sections(GetParam().results, kApps);
  if (!sections.empty()) sections.front() = kTop;
  EXPECT_DOUBLE_EQ(PanelLayout::height(rows(sections), GetParam().state), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(
    PanelLayout, PanelHeight,
    testing::Values(
        PanelCase{"noResultsForAQuery", 0, {.hasQuery = true}, 208},
        PanelCase{"noResultsWithPreview", 0, {.hasQuery = true, .previewVisible = true}, 400},
        PanelCase{"stripAndPillWithoutQuery",
                  0,
                  {.filterStripVisible = true, .intentPillVisible = true},
                  138},
        PanelCase{"stillSearching", 0, {.hasQuery = true, .isSearching = true}, 64},
        PanelCase{"oneResult", 1, {.hasQuery = true}, 64 + 106 + 40},
        PanelCase{"menuRaisesAShortPanel", 1, {.hasQuery = true, .menuOpen = true}, 350},
        PanelCase{"longListScrolls",
                  30,
                  {.hasQuery = true, .filterStripVisible = true},
                  64 + 40 + 388 + 40}),
    rowName);

}  // namespace
}  // namespace mivora
