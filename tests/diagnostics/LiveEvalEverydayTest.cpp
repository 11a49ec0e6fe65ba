#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/Openbox.h"
#include "platform/ScopedEnvironment.h"
#include "platform/XvfbServer.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// Everyday requests to the built program over a desktop: real windows of an XTerm and of
// xmessage (a program without a desktop entry) under Xvfb and openbox, the desktop entries
// Debian's packages installed, and entries of the home that say what their program is.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;
using platformtest::BackgroundProgram;
using platformtest::ScopedEnvironment;
using platformtest::XvfbServer;

struct Row {
  std::string type;
  std::string title;
  std::string subtitle;
};
using Answers = std::map<std::string, std::vector<Row>>;  // by query id

void writeEntry(const fs::path& home, const std::string& file, const std::string& lines) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  std::ofstream(applications / file) << "[Desktop Entry]\nType=Application\n" << lines;
}

Answers evaluate(ProgramRun& run, const std::vector<std::pair<std::string, std::string>>& queries,
                 std::string& report) {
  {
    std::ofstream lines(run.path("queries.jsonl"));
    for (const auto& [id, query] : queries) lines << Json{{"id", id}, {"q", query}}.dump() << "\n";
  }
  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  EXPECT_EQ(run.wait(), 0) << run.output("stderr");
  report = fileContents(run.path("report.json")).value_or("");
  Answers answers;
  const Json parsed = Json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return answers;
  for (const Json& query : parsed) {
    auto& rows = answers[query.value("id", "")];
    for (const Json& result : query.value("results", Json::array())) {
      rows.push_back({result.value("type", ""), result.value("title", ""),
                      result.value("subtitle", "")});
    }
  }
  return answers;
}

std::vector<std::string> titlesOf(const std::vector<Row>& rows, const std::string& type) {
  std::vector<std::string> titles;
  for (const Row& row : rows) {
    if (row.type == type) titles.push_back(row.title);
  }
  return titles;
}

class LiveEvalDesktopWindows : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop", "xterm", "xmessage"}) {
      if (!platformtest::isOnPath(program)) GTEST_SKIP() << "needs " << program;
    }
    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr) << "Xvfb did not start";
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", server_->display().c_str());
    openbox_ = platformtest::startOpenbox();
    ASSERT_NE(openbox_, nullptr) << "openbox did not start";
  }

  // A program's window titled `title`, once the window manager shows it.
  void open(std::vector<std::string> command, const std::string& title) {
    programs_.push_back(std::make_unique<BackgroundProgram>(std::move(command)));
    ASSERT_TRUE(platformtest::eventually([&title] {
      return !platformtest::outputOf({"xdotool", "search", "--onlyvisible", "--name",
                                      "^" + title + "$"})
                  .empty();
    })) << title;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ScopedEnvironment> display_;
  std::unique_ptr<BackgroundProgram> openbox_;
  std::vector<std::unique_ptr<BackgroundProgram>> programs_;
};

TEST_F(LiveEvalDesktopWindows, windowRequestsAnswerWithTheOpenWindowsAheadOfAWebSearch) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  fs::create_directories(run.home() / ".config");
  // A terminal that is installed but not running: "switch to" must not start it.
  writeEntry(run.home(), "org.example.Console.desktop",
             "Name=Console\nGenericName=Terminal\nExec=example-console\n");
  open({"xterm", "-T", "Build shell"}, "Build shell");
  open({"xmessage", "-title", "notes.txt - Editor", "the editor's notes"}, "notes.txt - Editor");
  open({"xmessage", "-title", "Backup finished", "done"}, "Backup finished");

  std::string report;
  Answers answers = evaluate(run,
                             {{"show", "show my windows"},
                              {"windows", "windows"},
                              {"all", "all windows"},
                              {"my", "my windows"},
                              {"editor", "switch to the editor window"},
                              {"terminal", "switch to the terminal window"},
                              {"class", "xmessage"},
                              {"title", "backup finished"}},
                             report);
  SCOPED_TRACE(report);

  // Every open window, the most recently raised first.
  const std::vector<std::string> everyWindow = {"Backup finished", "notes.txt - Editor",
                                                "Build shell"};
  for (const char* id : {"show", "windows", "all", "my"}) {
    ASSERT_GE(answers[id].size(), 3u) << id;
    EXPECT_EQ(titlesOf(answers[id], "window"), everyWindow) << id;
    EXPECT_EQ(answers[id].front().type, "window") << id;
  }

  ASSERT_FALSE(answers["editor"].empty());
  EXPECT_EQ(answers["editor"].front().title, "notes.txt - Editor")
      << "the window asked for, not a web search, is the Top Hit";
  EXPECT_NE(answers["editor"].front().type, "webPage");

  ASSERT_FALSE(answers["terminal"].empty());
  EXPECT_EQ(answers["terminal"].front().type, "window");
  EXPECT_EQ(answers["terminal"].front().title, "Build shell");
  EXPECT_EQ(answers["terminal"].front().subtitle, "XTerm");
  const auto& terminal = answers["terminal"];
  const auto console = std::ranges::find(terminal, std::string("Console"), &Row::title);
  const auto xterm = std::ranges::find_if(terminal, [](const Row& row) {
    return row.type == "application" && row.title == "XTerm";
  });
  ASSERT_NE(xterm, terminal.end()) << "the running XTerm answers by what it is";
  if (console != terminal.end()) {
    EXPECT_LT(xterm - terminal.begin(), console - terminal.begin())
        << "the running terminal before the one that would start anew";
  }

  // A program without a desktop entry: named by its window class.
  for (const char* id : {"class", "title"}) {
    ASSERT_FALSE(answers[id].empty()) << id;
    EXPECT_EQ(answers[id].front().type, "window") << id;
    EXPECT_EQ(answers[id].front().subtitle, "Xmessage") << id;
  }
  EXPECT_EQ(answers["title"].front().title, "Backup finished");
}

// Plain words that name a file or a window, over a shell history whose commands use the same
// words: the file or window named so is among the first five rows, and a request that names
// commands is answered from the shell history.
TEST_F(LiveEvalDesktopWindows, plainWordsListTheFileOrWindowNamedSo) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  fs::create_directories(run.home() / ".config");
  fs::create_directories(run.home() / "Documents");
  std::ofstream(run.home() / "Documents/server logs.txt") << "09:12 backup finished\n";
  std::ofstream(run.home() / "Documents/git cheatsheet.md") << "# git\ngit stash pop\n";
  std::ofstream(run.home() / ".bash_history")
      << "kubectl logs deploy/budget-api --since=1h\ngit log --oneline\n"
         "ssh deploy@server tail -f /var/log/syslog\n";
  open({"xterm", "-T", "budget-api logs"}, "budget-api logs");

  std::string report;
  Answers answers = evaluate(run,
                             {{"server", "server logs"},
                              {"cheatsheet", "git cheatsheet"},
                              {"window", "budget-api logs"},
                              {"kubectl", "kubectl logs command"},
                              {"git", "git commands I ran"}},
                             report);
  SCOPED_TRACE(report);

  const std::map<std::string, Row> named = {
      {"server", {"file", "server logs.txt", ""}},
      {"cheatsheet", {"file", "git cheatsheet.md", ""}},
      {"window", {"window", "budget-api logs", ""}}};
  for (const auto& [id, wanted] : named) {
    const auto& rows = answers[id];
    const auto firstFive = rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, rows.size()));
    EXPECT_NE(std::find_if(rows.begin(), firstFive,
                           [&](const Row& row) {
                             return row.type == wanted.type && row.title == wanted.title;
                           }),
              firstFive)
        << id << ": " << wanted.title << " among the first five rows";
  }
  for (const char* id : {"kubectl", "git"}) {
    ASSERT_FALSE(answers[id].empty()) << id;
    EXPECT_EQ(answers[id].front().type, "terminalCommand") << id;
  }
  EXPECT_EQ(answers["kubectl"].front().title, "kubectl logs deploy/budget-api --since=1h");
  EXPECT_EQ(answers["git"].front().title, "git log --oneline");
}

// Applications asked for by what they are, and system toggles named after whatever verb.
TEST(LiveEvalEverydayRequests, applicationsByWhatTheyAreAndTogglesAfterAnyVerb) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "run");
  fs::create_directories(run.home() / ".config");
  const ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME");
  writeEntry(run.home(), "org.example.Scribe.desktop",
             "Name=Scribe\nGenericName=Text Editor\nKeywords=notes;write;\n"
             "Comment=Edit plain text files\nExec=scribe %F\n");
  writeEntry(run.home(), "org.example.Quill.desktop",
             "Name=Quill Text Editor\nTryExec=/nonexistent/quill\nExec=quill\n");
  writeEntry(run.home(), "org.example.KWrite.desktop",
             "Name=KWrite Text Editor\nOnlyShowIn=KDE;\nExec=kwrite\n");
  writeEntry(run.home(), "org.example.Gedit.desktop",
             "Name=Gedit Text Editor\nNotShowIn=XFCE;GNOME;\nExec=gedit\n");

  std::string report;
  Answers answers = evaluate(run,
                             {{"editor", "text editor"},
                              {"notes", "notes app"},
                              {"light", "switch to light mode"},
                              {"dark", "turn on dark mode"},
                              {"wifi", "enable wifi"},
                              {"dnd", "use do not disturb"},
                              {"hidden", "show hidden files"}},
                             report);
  SCOPED_TRACE(report);

  for (const char* id : {"editor", "notes"}) {
    ASSERT_FALSE(answers[id].empty()) << id;
    EXPECT_EQ(answers[id].front().type, "application") << id;
    EXPECT_EQ(answers[id].front().title, "Scribe") << id;
  }
  for (const char* hidden : {"Quill Text Editor", "KWrite Text Editor", "Gedit Text Editor"}) {
    EXPECT_EQ(std::ranges::find(answers["editor"], std::string(hidden), &Row::title),
              answers["editor"].end())
        << hidden << ": the desktop's menu does not show it";
  }

  const std::map<std::string, std::string> toggles = {{"light", "Toggle Dark Mode"},
                                                      {"dark", "Toggle Dark Mode"},
                                                      {"wifi", "Turn Wi-Fi On"},
                                                      {"dnd", "Do Not Disturb"},
                                                      {"hidden", "Show Hidden Files"}};
  for (const auto& [id, title] : toggles) {
    ASSERT_FALSE(answers[id].empty()) << id;
    EXPECT_EQ(answers[id].front().type, "systemToggle") << id;
    EXPECT_EQ(answers[id].front().title, title) << id;
  }
}

}  // namespace
}  // namespace mivora
