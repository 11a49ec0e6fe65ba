#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/model/MetadataKey.h"
#include "core/model/Url.h"
#include "ui/launcher/CandidateIconStyle.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

using Type = SearchCandidateType;

struct TileCase {
  const char* label;
  Type type;
  std::string title;
  std::optional<std::string> path;
  TileColor start;
  TileColor end;
  std::string symbol;
};

SearchCandidate candidate(Type type, std::string title, std::optional<std::string> path) {
  SearchCandidate::Fields fields;
  fields.id = "id";
  fields.type = type;
  fields.title = std::move(title);
  if (path) fields.path = Url::fromFilePath(*path);
  return SearchCandidate(std::move(fields));
}

TileColor named(std::string_view name, double opacity = 1) {
  return TileColor::named(name, opacity);
}

TEST(CandidateIconStyleTest, gradientAndSymbolFollowTheKindAndTheToggleTitle) {
  const TileCase cases[] = {
      {"file without path", Type::file, "Notes", std::nullopt, named("blue"), named("cyan"), "doc"},
      {"pdf file", Type::file, "Report", "/nowhere/report.PDF", named("blue"), named("cyan"),
       "doc.richtext"},
      {"application", Type::application, "Viewer", std::nullopt, named("blue"), named("indigo"),
       "app.dashed"},
      {"window", Type::window, "Inbox", std::nullopt, named("purple"), named("indigo"),
       "macwindow.on.rectangle"},
      {"clipboard", Type::clipboard, "text", std::nullopt, TileColor::srgb(0.2, 0.78, 0.35),
       TileColor::srgb(0.15, 0.65, 0.3), "doc.on.clipboard.fill"},
      {"web page", Type::webPage, "Site", std::nullopt, named("teal"), named("blue"), "globe"},
      {"calculation", Type::calculation, "2+2", std::nullopt, named("orange"),
       named("orange", 0.85), "equal"},
      {"shortcut", Type::shortcut, "Run", std::nullopt, named("pink"), named("purple"),
       "bolt.fill"},
      {"event", Type::calendarEvent, "Standup", std::nullopt, named("red"), named("orange"),
       "calendar"},
      {"command", Type::terminalCommand, "ls", std::nullopt, TileColor::grey(0.3),
       TileColor::grey(0.15), "terminal.fill"},
      {"wi-fi toggle", Type::systemToggle, "Turn Wi-Fi On", std::nullopt, named("blue"),
       named("blue", 0.85), "wifi"},
      {"wifi toggle in capitals", Type::systemToggle, "WIFI OFF", std::nullopt, named("blue"),
       named("blue", 0.85), "wifi"},
      {"dark mode toggle", Type::systemToggle, "Toggle Dark Mode", std::nullopt, named("indigo"),
       named("purple"), "moon.fill"},
      {"bluetooth keeps the plain colours", Type::systemToggle, "Turn Bluetooth Off", std::nullopt,
       named("cyan"), named("blue"), "antenna.radiowaves.left.and.right"},
      {"battery toggle", Type::systemToggle, "Low Power Mode", std::nullopt, named("yellow"),
       named("orange"), "battery.50percent"},
      {"other toggle", Type::systemToggle, "Lock Screen", std::nullopt, named("cyan"),
       named("blue"), "switch.2"},
  };
  for (const TileCase& test : cases) {
    const SearchCandidate shown = candidate(test.type, test.title, test.path);
    const auto colors = CandidateIconStyle::gradientColors(shown);
    EXPECT_EQ(colors[0], test.start) << test.label;
    EXPECT_EQ(colors[1], test.end) << test.label;
    EXPECT_EQ(CandidateIconStyle::symbolIcon(shown), test.symbol) << test.label;
  }
}

TEST(CandidateIconStyleTest, fileSymbolIsTheCandidatesDisplayIcon) {
  const auto folder = std::filesystem::temp_directory_path();
  SearchCandidate shown = candidate(Type::file, "tmp", folder.string());
  shown.metadata().emplace(MetadataKey::isDir, "true");  // as the index tells a folder
  EXPECT_EQ(CandidateIconStyle::symbolIcon(shown), shown.displayIconName());
  EXPECT_EQ(CandidateIconStyle::symbolIcon(shown), "folder");
}

TEST(CandidateIconStyleTest, coloursResolveToLauncherColours) {
  EXPECT_EQ(CandidateIconStyle::color(TileColor::named("orange", 0.85)),
            LauncherStyle::named("orange", 0.85));
  EXPECT_EQ(CandidateIconStyle::color(TileColor::grey(0.3)), QColor::fromRgbF(0.3f, 0.3f, 0.3f));
}

}  // namespace
}  // namespace mivora
