#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/ranking/IntentFilter.h"
#include "platform/Paths.h"
#include "platform/ScopedEnvironment.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNow = dateFromSecondsSince1970(1'700'000'000);
const DateInterval kLastWeek{kNow - 7 * 24h, kNow};

struct FilterRow {
  const char* name;
  const char* itemName;
  bool isDirectory;
  std::optional<ResourceType> resource;
  std::vector<std::string> keywords;
  std::optional<DateInterval> range;
  std::vector<std::optional<Date>> dates;
  bool expected;
  const char* typed = "";
};

class IntentFilterMatches : public testing::TestWithParam<FilterRow> {};

TEST_P(IntentFilterMatches, decidesWhetherTheItemFitsTheRequest) {
  const FilterRow& row = GetParam();
  const SearchIntent intent({.resourceType = row.resource,
                             .timeRange = row.range,
                             .keywords = row.keywords,
                             .rawQuery = row.typed});
  const Url url =
      Url::fromFilePath(std::string("/home/u/") + row.itemName + (row.isDirectory ? "/" : ""));
  EXPECT_EQ(IntentFilter::matchesIntent(url, row.itemName, row.isDirectory, row.dates, intent),
            row.expected);
}

const auto kFiles = ResourceType::file;
using Keywords = std::vector<std::string>;
using Dates = std::vector<std::optional<Date>>;

INSTANTIATE_TEST_SUITE_P(
    IntentFilter, IntentFilterMatches,
    testing::Values(
        FilterRow{"DateInsideTheRange",
                  "a.pdf",
                  false,
                  {},
                  {},
                  kLastWeek,
                  Dates{std::nullopt, kNow - 24h},
                  true},
        FilterRow{"OnlyDatesOutsideTheRange",
                  "a.pdf",
                  false,
                  kFiles(FileCategory::pdf),
                  {},
                  kLastWeek,
                  Dates{kNow - 30 * 24h, kNow - 9 * 24h},
                  false},
        FilterRow{"NoDateForARange", "a.pdf", false, {}, {}, kLastWeek, Dates{std::nullopt}, false},
        FilterRow{"NoTypeAskedAcceptsAll", "a.xyz", false, {}, {}, {}, {}, true},
        FilterRow{"ApplicationRequestAcceptsFiles",
                  "a.xyz",
                  false,
                  ResourceType::application(),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"AnyFile", "a.xyz", false, kFiles(std::nullopt), {}, {}, {}, true},
        FilterRow{"ScreenshotByNameAndExtension",
                  "Screenshot 2024-05-01 at 10.00.00.png",
                  false,
                  kFiles(FileCategory::screenshot),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"ImageNotNamedScreenshot",
                  "photo.png",
                  false,
                  kFiles(FileCategory::screenshot),
                  {},
                  {},
                  {},
                  false},
        FilterRow{"ScreenshotNamedTextFile",
                  "screenshot-notes.txt",
                  false,
                  kFiles(FileCategory::screenshot),
                  {},
                  {},
                  {},
                  false},
        FilterRow{"ProjectMarkerByWholeName",
                  "Package.json",
                  false,
                  kFiles(FileCategory::project),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"ProjectPom", "pom.xml", false, kFiles(FileCategory::project), {}, {}, {}, true},
        FilterRow{"ProjectByExtension",
                  "App.xcworkspace",
                  false,
                  kFiles(FileCategory::project),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"ReadmeIsNoProject",
                  "readme.md",
                  false,
                  kFiles(FileCategory::project),
                  {},
                  {},
                  {},
                  false},
        FilterRow{"EveryFolderIsAProject",
                  "app.xcodeproj",
                  true,
                  kFiles(FileCategory::project),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"FolderRequestTakesFolders",
                  "Reports",
                  true,
                  kFiles(FileCategory::folder),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"FolderRequestRefusesFiles",
                  "Reports.pdf",
                  false,
                  kFiles(FileCategory::folder),
                  {},
                  {},
                  {},
                  false},
        FilterRow{"DocumentExtensionIgnoringCase",
                  "report.PDF",
                  false,
                  kFiles(FileCategory::document),
                  {},
                  {},
                  {},
                  true},
        FilterRow{"FolderForDocumentsNeedsAnExactName",
                  "Reports",
                  true,
                  kFiles(FileCategory::document),
                  {},
                  {},
                  {},
                  false},
        FilterRow{"FolderWithTheKeywordsSpelledOut",
                  "tetris-game",
                  true,
                  kFiles(FileCategory::code),
                  Keywords{"tetris", "game"},
                  {},
                  {},
                  true},
        FilterRow{"FolderWithTheKeywordsReordered",
                  "Game Tetris",
                  true,
                  kFiles(FileCategory::code),
                  Keywords{"tetris", "game"},
                  {},
                  {},
                  true},
        FilterRow{"FolderWithTheKeywordsRunTogether",
                  "TetrisGame",
                  true,
                  kFiles(FileCategory::code),
                  Keywords{"tetris", "game"},
                  {},
                  {},
                  true},
        FilterRow{"FolderWithAnExtraWord",
                  "tetris game 2",
                  true,
                  kFiles(FileCategory::code),
                  Keywords{"tetris", "game"},
                  {},
                  {},
                  false},
        // The kind word of "Archive 3" became the kind; the folder of that name still fits.
        FilterRow{"FolderNamedByEveryWordTyped",
                  "Archive 3",
                  true,
                  kFiles(FileCategory::archive),
                  Keywords{"3"},
                  {},
                  {},
                  true,
                  "Archive 3"},
        FilterRow{"FolderNamedBySomeWordsTyped",
                  "Archive",
                  true,
                  kFiles(FileCategory::archive),
                  Keywords{"3"},
                  {},
                  {},
                  false,
                  "Archive 3"},
        FilterRow{"FileNamedByEveryWordTypedStillNeedsTheKind",
                  "Archive 3",
                  false,
                  kFiles(FileCategory::archive),
                  Keywords{"3"},
                  {},
                  {},
                  false,
                  "Archive 3"}),
    rowName);

TEST(IntentFilter, picturesInTheScreenshotsFolderOfPicturesAreScreenshotsWhateverTheirName) {
  const std::filesystem::path home = paths::home();
  const std::filesystem::path config = home / "intent-filter-config";
  std::filesystem::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const platformtest::ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
  const SearchIntent screenshots({.resourceType = ResourceType::file(FileCategory::screenshot)});
  struct Case {
    std::filesystem::path file;
    bool expected;
  };
  const Case cases[] = {
      {home / "Bilder/Screenshots/Bildschirmfoto vom 2025-03-01 10-00-00.png", true},
      {home / "Bilder/Screenshots/Capture d'écran du 2025-03-01.jpg", true},
      {home / "Bilder/IMG_2041.jpg", false},
      {home / "Bilder/Screenshots/notes.txt", false},
      {home / "Screenshots/holiday.png", false},
      {home / "Pictures/Screenshots/holiday.png", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntentFilter::matchesIntent(Url::fromFilePath(c.file.string()),
                                          c.file.filename().string(), false, {}, screenshots),
              c.expected)
        << c.file;
  }
  std::filesystem::remove_all(config);
}

struct ExactNameRow {
  const char* name;
  const char* itemName;
  std::vector<std::string> keywords;
  bool expected;
};

class IntentFilterExactName : public testing::TestWithParam<ExactNameRow> {};

TEST_P(IntentFilterExactName, needsTheNameToBeExactlyTheKeywords) {
  const ExactNameRow& row = GetParam();
  EXPECT_EQ(IntentFilter::isNamedExactly(row.itemName, row.keywords), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    IntentFilter, IntentFilterExactName,
    testing::Values(
        ExactNameRow{"SingleKeywordNever", "tetris", {"tetris"}, false},
        ExactNameRow{"RepeatedKeywordNever", "tetris tetris", {"tetris", "Tetris"}, false},
        ExactNameRow{"SameWordsIgnoringCase", "Tetris Game", {"tetris", "game"}, true},
        ExactNameRow{"RepeatsInTheNameDoNotMatter", "game tetris game", {"tetris", "game"}, true},
        ExactNameRow{"ExtensionIsAWordToo", "Tetris Game.pdf", {"tetris", "game"}, false},
        ExactNameRow{"RunTogetherInKeywordOrder", "Tetris_Game", {"tetris", "game"}, true},
        ExactNameRow{"RunTogetherInAnotherOrder", "GameTetris", {"tetris", "game"}, false},
        ExactNameRow{"AccentedLetters", "Café Menü", {"CAFÉ", "menü"}, true},
        ExactNameRow{"NoKeywords", "anything", {}, false}),
    rowName);

}  // namespace
}  // namespace mivora
