#include "core/shell/ResultActionRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using Type = SearchCandidateType;
using Registry = ResultActionRegistry;

// The parts of a candidate its actions depend on; the rest is the same for every row.
struct CandidateParts {
  std::string id = "/home/ana/report.pdf";
  Type type = Type::file;
  bool withPath = true;
  std::optional<std::string> sourceUrl;
  CandidateMetadata metadata;
};

SearchCandidate make(const CandidateParts& parts) {
  SearchCandidate::Fields fields;
  fields.id = parts.id;
  fields.type = parts.type;
  fields.title = "Report";
  if (parts.withPath) fields.path = Url::fromFilePath("/home/ana/report.pdf");
  fields.sourceUrl = parts.sourceUrl;
  fields.metadata = parts.metadata;
  return SearchCandidate(std::move(fields));
}

// "kind Title hint [destructive] [submenu]": everything an entry shows but its symbol.
std::vector<std::string> describe(const std::vector<ResultAction>& actions) {
  std::vector<std::string> lines;
  for (const ResultAction& action : actions) {
    std::string line = action.id() + " " + action.title();
    if (action.hint) line += " " + *action.hint;
    if (action.isDestructive) line += " destructive";
    if (action.opensSubmenu) line += " submenu";
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> symbols(const std::vector<ResultAction>& actions) {
  std::vector<std::string> names;
  for (const ResultAction& action : actions) names.push_back(action.systemImage());
  return names;
}

const std::vector<std::string> kFileEntries = {
    "open Open Enter",
    "reveal Show in Files Ctrl+Enter",
    "openWithMenu Open With\u2026 submenu",
    "copyPath Copy Path",
    "copyName Copy Name",
    "copyFile Copy File",
    "rename Rename\u2026",
    "moveToMenu Move To\u2026 submenu",
    "share Share\u2026",
    "trash Move to Trash Ctrl+Backspace destructive",
};

std::vector<std::string> fileEntriesWithSourcePage() {
  std::vector<std::string> entries = kFileEntries;
  entries.insert(entries.end() - 1, "openSourcePage Open Source Page Alt+Enter");
  return entries;
}

struct ActionsCase {
  std::string name;
  CandidateParts candidate;
  bool isAppRunning;
  std::vector<std::string> expected;
};

TEST(ResultActionRegistryTest, eachTypeListsItsActionsInMenuOrder) {
  const std::vector<ActionsCase> cases = {
      {"file", {}, false, kFileEntries},
      {"folderLikeFile", {.id = "/home/ana/Projects"}, false, kFileEntries},
      {"fileWithSourcePage", {.sourceUrl = "https://example.com/report"}, false,
       fileEntriesWithSourcePage()},
      {"appNotRunning", {.id = "app::viewer", .type = Type::application}, false,
       {"open Open Enter", "reveal Show in Files Ctrl+Enter", "copyPath Copy Path"}},
      {"appRunning", {.id = "app::viewer", .type = Type::application}, true,
       {"open Switch to App Enter", "reveal Show in Files Ctrl+Enter", "copyPath Copy Path",
        "hideApp Hide", "quitApp Quit destructive"}},
      {"window", {.id = "win::1", .type = Type::window}, true,
       {"open Switch to Window Enter"}},
      {"clipboard", {.id = "clip::1", .type = Type::clipboard}, false,
       {"copyText Copy Again Enter"}},
      {"webPage", {.id = "visit::x", .type = Type::webPage}, false,
       {"open Open Website Enter"}},
      {"calculation", {.id = "calc:result", .type = Type::calculation}, false,
       {"copyText Copy Result Enter"}},
      {"systemToggle", {.id = "toggle:darkMode", .type = Type::systemToggle}, false,
       {"open Run Enter"}},
      {"shortcut", {.id = "shortcut:Backup", .type = Type::shortcut}, false,
       {"open Run Enter"}},
      {"calendarEvent", {.id = "event::1", .type = Type::calendarEvent}, false,
       {"open Show in Calendar Enter"}},
      {"commandWithoutFolder",
       {.id = "cmd::make", .type = Type::terminalCommand, .withPath = false}, false,
       {"copyText Copy Command Enter"}},
      {"commandWithFolder", {.id = "cmd::make", .type = Type::terminalCommand}, false,
       {"open Open Folder in Terminal Enter", "copyText Copy Command",
        "reveal Show in Files Ctrl+Enter"}},
      {"purgeSummary", {.id = "purge::summary"}, false, {}},
      {"purgeFile", {.id = "purge::file::/home/ana/Downloads/a.zip"}, false, {}},
      {"actionId", {.id = "action::open_tab", .type = Type::webPage}, false, {}},
      {"actionMetadata", {.metadata = {{"action", "anything"}}}, false, {}},
  };
  for (const ActionsCase& c : cases) {
    EXPECT_EQ(describe(Registry::actions(make(c.candidate), std::nullopt, c.isAppRunning)),
              c.expected)
        << c.name;
  }
}

TEST(ResultActionRegistryTest, fileEntriesCarryTheirSymbols) {
  EXPECT_EQ(symbols(Registry::actions(make({.sourceUrl = "https://example.com"}), std::nullopt,
                                      false)),
            (std::vector<std::string>{
                "arrow.up.forward.app", "folder", "square.and.arrow.up.on.square", "doc.on.doc",
                "textformat", "doc.on.clipboard", "pencil", "folder.badge.plus",
                "square.and.arrow.up", "globe", "trash"}));
}

TEST(ResultActionRegistryTest, sourcePageOnlyForASafeWebAddress) {
  struct Row {
    std::optional<std::string> sourceUrl;
    bool offered;
  };
  const std::vector<Row> rows = {
      {std::nullopt, false},
      {"https://example.com/report", true},
      {"HTTP://example.com", true},
      {"file:///tmp/x.desktop", false},
      {"file:///home/ana/report.pdf", false},
      {"x-custom-handler://run", false},
      {"https://ana:secret@example.com/", false},
      {"not a url", false},
  };
  for (const Row& row : rows) {
    const auto actions = Registry::actions(make({.sourceUrl = row.sourceUrl}), std::nullopt, false);
    const bool offered = std::any_of(actions.begin(), actions.end(), [](const ResultAction& a) {
      return a.kind() == ResultAction::Kind::Case::openSourcePage;
    });
    EXPECT_EQ(offered, row.offered) << row.sourceUrl.value_or("(none)");
    EXPECT_EQ(actions.size(), row.offered ? 11u : 10u) << row.sourceUrl.value_or("(none)");
  }
}

TEST(ResultActionRegistryTest, undoEntryComesFirstEvenForSyntheticResults) {
  const MoveRecord trashed{
      .kind = MoveRecord::Kind::trash,
      .origin = Url::fromFilePath("/home/ana/report.pdf"),
      .current = Url::fromFilePath("/home/ana/.local/share/Trash/files/report.pdf")};
  const std::string undoLine = "undoLast Put Back \u201Creport.pdf\u201D Ctrl+Z";

  const auto fileActions = Registry::actions(make({}), trashed, false);
  std::vector<std::string> expected = {undoLine};
  expected.insert(expected.end(), kFileEntries.begin(), kFileEntries.end());
  EXPECT_EQ(describe(fileActions), expected);
  EXPECT_EQ(fileActions.front().systemImage(), "arrow.uturn.backward");

  EXPECT_EQ(describe(Registry::actions(make({.id = "purge::summary"}), trashed, false)),
            std::vector<std::string>{undoLine});
}

TEST(ResultActionRegistryTest, primaryTitleFollowsTheFirstRuleThatApplies) {
  struct Row {
    std::string name;
    CandidateParts candidate;
    bool isAppRunning;
    std::string title;
  };
  const CandidateMetadata viewer = {{"openWithAppPath", "/usr/share/applications/Viewer.desktop"}};
  const std::vector<Row> rows = {
      {"purgeSummary", {.id = "purge::summary"}, false, "Move to Trash"},
      {"trashFileRow", {.metadata = {{"action", "trash_file"}}}, false, "Move to Trash"},
      {"purgeDownloadsRow", {.metadata = {{"action", "purge_downloads"}}}, false, "Open"},
      {"browserTabFlag",
       {.id = "win::7", .type = Type::window, .metadata = {{"browserTab", "true"}}}, false,
       "Switch to Tab"},
      {"tabId", {.id = "tab::org.browser::1::2", .type = Type::webPage}, false, "Switch to Tab"},
      {"fileOpenWith", {.metadata = viewer}, false, "Open in Viewer"},
      {"bundleWithTrailingSlash",
       {.metadata = {{"openWithAppPath", "/Applications/Viewer.app/"}}}, false, "Open in Viewer"},
      {"webPageOpenWith", {.id = "visit::x", .type = Type::webPage, .metadata = viewer}, false,
       "Open in Viewer"},
      {"windowIgnoresOpenWith", {.id = "win::1", .type = Type::window, .metadata = viewer}, false,
       "Switch to Window"},
      {"file", {}, false, "Open"},
      {"appNotRunning", {.id = "app::viewer", .type = Type::application}, false, "Open"},
      {"appRunning", {.id = "app::viewer", .type = Type::application}, true, "Switch to App"},
      {"commandWithoutFolder",
       {.id = "cmd::make", .type = Type::terminalCommand, .withPath = false}, false,
       "Copy Command"},
      {"commandWithFolder", {.id = "cmd::make", .type = Type::terminalCommand}, false,
       "Open Folder in Terminal"},
      {"clipboard", {.id = "clip::1", .type = Type::clipboard}, false, "Copy Again"},
      {"calendarEvent", {.id = "event::1", .type = Type::calendarEvent}, false, "Show in Calendar"},
      {"syntheticAction", {.id = "action::open_tab", .type = Type::webPage}, false, "Open"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Registry::primaryTitle(make(row.candidate), row.isAppRunning), row.title) << row.name;
  }
}

// Linux applications are known by their entry's Name=, not by the entry's file name.
TEST(ResultActionRegistryTest, openInTitleNamesTheApplicationAsItsEntryDoes) {
  storetest::ScratchFolder folder;
  const std::string named =
      folder.write("org.example.TextEditor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                   "[Desktop Action new]\nName=New Window\n")
          .string();
  const std::string unnamed =
      folder.write("org.example.Nameless.desktop", "[Desktop Entry]\nType=Application\n").string();
  struct Row {
    std::string name;
    CandidateMetadata metadata;
    std::string title;
  };
  const std::vector<Row> rows = {
      {"entryName", {{"openWithAppPath", named}}, "Open in Text Editor"},
      {"stampedName", {{"openWithAppPath", named}, {"openWithAppName", "Notes"}}, "Open in Notes"},
      {"entryWithoutName", {{"openWithAppPath", unnamed}}, "Open in org.example.Nameless"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Registry::primaryTitle(make({.metadata = row.metadata}), false), row.title)
        << row.name;
  }
}

TEST(ResultActionRegistryTest, quickActionsAreShortAndWithoutHints) {
  struct Row {
    std::string name;
    CandidateParts candidate;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"file", {}, {"copyFile Copy", "share Share", "reveal Reveal", "trash Delete destructive"}},
      {"application", {.id = "app::viewer", .type = Type::application},
       {"reveal Reveal", "copyPath Copy Path"}},
      {"clipboard", {.id = "clip::1", .type = Type::clipboard}, {"copyText Copy"}},
      {"calculation", {.id = "calc:result", .type = Type::calculation}, {"copyText Copy"}},
      {"command", {.id = "cmd::make", .type = Type::terminalCommand}, {"copyText Copy"}},
      {"window", {.id = "win::1", .type = Type::window}, {}},
      {"webPage", {.id = "visit::x", .type = Type::webPage}, {}},
      {"synthetic", {.id = "purge::file::/home/ana/Downloads/a.zip"}, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(describe(Registry::quickActions(make(row.candidate))), row.expected) << row.name;
  }
}

class ResultActionRegistryMoveTest : public ::testing::Test {
 protected:
  Url homeUrl() const { return Url::fromFilePath(home_.path().string()); }
  Url folder(const std::string& name) const { return Url::fromFilePath((home_ / name).string()); }

  storetest::ScratchFolder home_;
};

TEST_F(ResultActionRegistryMoveTest, existingStandardFoldersThenHomeAndChooseFolder) {
  for (const char* name : {"Desktop", "Documents", "Downloads", "Music"}) home_.folder(name);
  home_.write("Pictures", "a file, not a folder");

  const auto destinations = Registry::moveDestinations(homeUrl(), std::nullopt);
  EXPECT_EQ(describe(destinations),
            (std::vector<std::string>{
                "moveToFolder(" + folder("Desktop").string() + ") Desktop",
                "moveToFolder(" + folder("Documents").string() + ") Documents",
                "moveToFolder(" + folder("Downloads").string() + ") Downloads",
                "moveToFolder(" + folder("Music").string() + ") Music",
                "moveToFolder(" + homeUrl().string() + ") Home",
                "chooseFolder Choose Folder\u2026"}));
  EXPECT_EQ(symbols(destinations),
            (std::vector<std::string>{"menubar.dock.rectangle", "doc.text", "arrow.down.circle",
                                      "music.note", "house", "folder.badge.questionmark"}));
}

TEST_F(ResultActionRegistryMoveTest, leavesOutTheItemsOwnFolderButNeverHome) {
  for (const char* name : {"Desktop", "Downloads"}) home_.folder(name);
  struct Row {
    std::string name;
    Url excluding;
    std::vector<std::string> titles;
  };
  const std::vector<Row> rows = {
      {"downloads", folder("Downloads"), {"Desktop", "Home", "Choose Folder\u2026"}},
      {"trailingSlash", Url::fromFilePath((home_ / "Downloads/").string()),
       {"Desktop", "Home", "Choose Folder\u2026"}},
      {"dotDot", Url::fromFilePath((home_ / "Desktop/../Downloads").string()),
       {"Desktop", "Home", "Choose Folder\u2026"}},
      {"home", homeUrl(), {"Desktop", "Downloads", "Home", "Choose Folder\u2026"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> titles;
    for (const ResultAction& action : Registry::moveDestinations(homeUrl(), row.excluding)) {
      titles.push_back(action.title());
    }
    EXPECT_EQ(titles, row.titles) << row.name;
  }
}

TEST_F(ResultActionRegistryMoveTest, theLocatorSaysWhereEachStandardFolderLives) {
  home_.folder("Videos");
  home_.folder("Desktop");
  const auto locate = [this](std::string_view title) -> std::optional<Url> {
    if (title == "Movies") return folder("Videos");
    return std::nullopt;  // Desktop switched off although it exists
  };
  EXPECT_EQ(describe(Registry::moveDestinations(homeUrl(), std::nullopt, locate)),
            (std::vector<std::string>{"moveToFolder(" + folder("Videos").string() + ") Movies",
                                      "moveToFolder(" + homeUrl().string() + ") Home",
                                      "chooseFolder Choose Folder\u2026"}));
}

Registry::Application application(const std::string& id, const std::string& name = "") {
  return {Url::fromFilePath("/usr/share/applications/" + id + ".desktop"), name};
}

std::vector<std::string> titles(const std::vector<ResultAction>& actions) {
  std::vector<std::string> result;
  for (const ResultAction& action : actions) result.push_back(action.title());
  return result;
}

TEST(ResultActionRegistryOpenWithTest, defaultFirstAndMarkedAtMostTwelve) {
  Registry::ApplicationsForFile found;
  for (int i = 1; i <= 15; ++i) {
    found.applications.push_back(application("app" + std::to_string(i)));
  }
  found.defaultApplication = application("app14").location;
  std::optional<Url> asked;
  const auto lookup = [&](const Url& file) {
    asked = file;
    return found;
  };
  const Url file = Url::fromFilePath("/home/ana/report.pdf");

  const auto entries = Registry::openWithApps(file, lookup);
  EXPECT_EQ(asked, file);
  EXPECT_EQ(titles(entries),
            (std::vector<std::string>{"app14 (default)", "app1", "app2", "app3", "app4", "app5",
                                      "app6", "app7", "app8", "app9", "app10", "app11"}));
  EXPECT_EQ(entries.front().kind(), ResultAction::Kind::openWithApp(application("app14").location));
  EXPECT_EQ(entries.front().systemImage(), "app");
  EXPECT_FALSE(entries.front().hint.has_value());
}

TEST(ResultActionRegistryOpenWithTest, theDesktopsAnswerShapesTheSubmenu) {
  struct Row {
    std::string name;
    Registry::ApplicationsForFile found;
    int limit;
    std::vector<std::string> titles;
  };
  const std::vector<Row> rows = {
      {"nothing", {}, 12, {}},
      {"onlyTheDefault",
       {.defaultApplication = application("viewer").location,
        .applications = {application("viewer", "Viewer")}},
       12, {"Viewer (default)"}},
      {"defaultNotListedIsNotAdded",
       {.defaultApplication = application("other").location,
        .applications = {application("a", "Alpha"), application("b", "Beta")}},
       12, {"Alpha", "Beta"}},
      {"noDefault", {.applications = {application("a", "Alpha"), application("b", "Beta")}}, 12,
       {"Alpha", "Beta"}},
      {"unnamedUsesTheEntrysFileName", {.applications = {application("org.example.Editor")}}, 12,
       {"org.example.Editor"}},
      {"smallerLimit",
       {.defaultApplication = application("b").location,
        .applications = {application("a", "Alpha"), application("b", "Beta")}},
       1, {"Beta (default)"}},
  };
  const Url file = Url::fromFilePath("/home/ana/report.pdf");
  for (const Row& row : rows) {
    const auto lookup = [&row](const Url&) { return row.found; };
    EXPECT_EQ(titles(Registry::openWithApps(file, lookup, row.limit)), row.titles) << row.name;
  }
}

}  // namespace
}  // namespace mivora
