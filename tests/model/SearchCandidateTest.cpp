#include "core/model/SearchCandidate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/model/RerankResult.h"
#include "core/model/SearchCandidateType.h"

namespace mivora {
namespace {

SearchCandidate candidateWithScore(double score) {
  return SearchCandidate({.id = "score", .title = "Score", .localScore = score});
}

template <typename E>
std::vector<std::string_view> namesOfAllCases() {
  std::vector<std::string_view> names;
  for (E value : allCases<E>()) names.push_back(toString(value));
  return names;
}

// --- SearchCandidateType and RerankSource text values ---

TEST(SearchCandidateType, parsesOnlyTheExactCaseName) {
  EXPECT_EQ(enumFromString<SearchCandidateType>("file"), SearchCandidateType::file);
  EXPECT_EQ(enumFromString<SearchCandidateType>("webPage"), SearchCandidateType::webPage);
  EXPECT_EQ(enumFromString<SearchCandidateType>("File"), std::nullopt);
  EXPECT_EQ(enumFromString<SearchCandidateType>("webpage"), std::nullopt);
  EXPECT_EQ(enumFromString<SearchCandidateType>(" file"), std::nullopt);
  EXPECT_EQ(enumFromString<SearchCandidateType>(""), std::nullopt);
}

TEST(SearchCandidateType, allCasesKeepTheStoredNamesInDeclarationOrder) {
  EXPECT_EQ(namesOfAllCases<SearchCandidateType>(),
            (std::vector<std::string_view>{"file", "application", "window", "clipboard", "webPage",
                                           "calculation", "systemToggle", "shortcut",
                                           "calendarEvent", "terminalCommand"}));
}

TEST(RerankSource, hasLocalThenVizaAndParsesCaseSensitively) {
  EXPECT_EQ(namesOfAllCases<RerankSource>(), (std::vector<std::string_view>{"local", "viza"}));
  EXPECT_EQ(enumFromString<RerankSource>("viza"), RerankSource::viza);
  EXPECT_EQ(enumFromString<RerankSource>("Viza"), std::nullopt);
  EXPECT_EQ(RerankResult{}.source, RerankSource::local);  // a result is not the new order by default
}

struct LabelRow {
  const char* name;
  SearchCandidateType type;
  std::string_view displayName;
  std::string_view badge;
  std::string_view systemImage;
};

class SearchCandidateTypeLabels : public testing::TestWithParam<LabelRow> {};

TEST_P(SearchCandidateTypeLabels, giveTheKindsLabelBadgeAndSymbol) {
  const LabelRow& row = GetParam();
  EXPECT_EQ(displayName(row.type), row.displayName);
  EXPECT_EQ(badgeName(row.type), row.badge);
  EXPECT_EQ(systemImage(row.type), row.systemImage);
}

INSTANTIATE_TEST_SUITE_P(
    SearchCandidateType, SearchCandidateTypeLabels,
    testing::Values(
        LabelRow{"File", SearchCandidateType::file, "File", "FILE", "doc"},
        LabelRow{"WebPageIsWebsite", SearchCandidateType::webPage, "Website", "WEB", "globe"},
        LabelRow{"ClipboardBadgeIsShort", SearchCandidateType::clipboard, "Clipboard", "CLIP",
                 "doc.on.clipboard"},
        LabelRow{"SystemToggleIsSystem", SearchCandidateType::systemToggle, "System", "SYSTEM",
                 "switch.2"},
        LabelRow{"TerminalCommandIsCommand", SearchCandidateType::terminalCommand, "Command",
                 "CMD", "terminal"}),
    rowName);

// --- scorePercentage ---

struct PercentageRow {
  const char* name;
  double score;
  int percentage;
};

class ScorePercentage : public testing::TestWithParam<PercentageRow> {};

TEST_P(ScorePercentage, clampsToUnitRangeAndRoundsHalfAwayFromZero) {
  EXPECT_EQ(candidateWithScore(GetParam().score).scorePercentage(), GetParam().percentage);
}

INSTANTIATE_TEST_SUITE_P(
    SearchCandidate, ScorePercentage,
    testing::Values(PercentageRow{"NegativeIsZero", -0.5, 0},
                    PercentageRow{"OneIsHundred", 1.0, 100},
                    PercentageRow{"AboveOneIsHundred", 7.0, 100},
                    PercentageRow{"HalfRoundsUp", 0.125, 13},
                    PercentageRow{"JustBelowHalfRoundsDown", 0.994, 99},
                    PercentageRow{"HalfOfOnePercentRoundsUp", 0.005, 1},
                    PercentageRow{"NotANumberIsZero", std::numeric_limits<double>::quiet_NaN(), 0},
                    PercentageRow{"InfinityIsHundred", std::numeric_limits<double>::infinity(), 100}),
    rowName);

TEST(SearchCandidate, scoreAndMetadataCanChangeAfterCreation) {
  SearchCandidate candidate({.id = "/x/a.txt", .title = "a.txt", .metadata = {{"why", "name"}}});
  EXPECT_EQ(candidate.metadataValue("folder"), std::nullopt);

  candidate.setLocalScore(0.5);
  candidate.metadata()["folder"] = "x";
  candidate.metadata().erase("why");

  EXPECT_EQ(candidate.scorePercentage(), 50);
  EXPECT_EQ(candidate.metadataValue("folder"), "x");
  EXPECT_EQ(candidate.metadataValue("why"), std::nullopt);
  EXPECT_EQ(candidate.id(), "/x/a.txt");
}

// --- displayIconName ---

struct IconRow {
  const char* name;
  SearchCandidateType type;
  const char* fileName;  // under the icons folder; null for a candidate without a path
  std::string_view icon;
  const char* isDir = nullptr;  // what the index says of it, when it says anything
};

class DisplayIconName : public testing::TestWithParam<IconRow> {
 protected:
  // The folder holding the rows' files: none of them exists, and none is looked at; what the
  // index says tells a folder.
  static std::filesystem::path iconsFolder() {
    return std::filesystem::path(std::getenv("HOME")) / "candidate-icons";
  }
};

TEST_P(DisplayIconName, choosesTheSymbolByKindThenExtensionThenTheIndexsFolderFlag) {
  const IconRow& row = GetParam();
  std::optional<Url> path;
  if (row.fileName) path = Url::fromFilePath((iconsFolder() / row.fileName).string());
  CandidateMetadata metadata;
  if (row.isDir) metadata.emplace(MetadataKey::isDir, row.isDir);
  const SearchCandidate candidate(
      {.id = "icon", .type = row.type, .title = "Icon", .path = path, .metadata = metadata});
  EXPECT_EQ(candidate.displayIconName(), row.icon);
}

INSTANTIATE_TEST_SUITE_P(
    SearchCandidate, DisplayIconName,
    testing::Values(
        IconRow{"PdfExtensionIgnoresCase", SearchCandidateType::file, "Report.PDF", "doc.richtext"},
        IconRow{"LastExtensionCounts", SearchCandidateType::file, "archive.tar.gz", "archivebox"},
        IconRow{"HeicIsAPhoto", SearchCandidateType::file, "photo.HEIC", "photo"},
        IconRow{"CppIsCode", SearchCandidateType::file, "main.cpp",
                "chevron.left.forwardslash.chevron.right"},
        IconRow{"MissingFileWithoutExtensionIsADocument", SearchCandidateType::file, "notes", "doc"},
        IconRow{"IndexedFolderIsAFolder", SearchCandidateType::file, "Projects", "folder", "true"},
        IconRow{"IndexedFileIsADocument", SearchCandidateType::file, "Projects", "doc", "false"},
        IconRow{"ExtensionWinsOverFolder", SearchCandidateType::file, "Clips.mov", "film", "true"},
        IconRow{"FileWithoutPathIsADocument", SearchCandidateType::file, nullptr, "doc"},
        IconRow{"WebPageKeepsItsKindSymbol", SearchCandidateType::webPage, "paper.pdf", "globe"},
        IconRow{"ApplicationKeepsItsKindSymbol", SearchCandidateType::application, nullptr,
                "app.badge"}),
    rowName);

}  // namespace
}  // namespace mivora
