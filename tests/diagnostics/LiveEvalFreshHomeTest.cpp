#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program on a fresh home as a new user has it: a bash history that bash wrote, a
// browser (its desktop entry written by hand, or Firefox ESR's as Debian installs it) and one
// project folder. Each request is asked as the user typed it; its first rows are checked.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

struct Row {
  std::string type;
  std::string title;
  std::string openWithAppName;
};

std::map<std::string, std::vector<Row>> rowsByQuery(const Json& report) {
  std::map<std::string, std::vector<Row>> rows;
  if (!report.is_array()) return rows;
  for (const Json& answer : report) {
    auto& list = rows[answer.value("query", "")];
    for (const Json& result : answer.value("results", Json::array())) {
      list.push_back({result.value("type", ""), result.value("title", ""),
                      result.value("openWithAppName", "")});
    }
  }
  return rows;
}

// The browser as the user has it: a desktop entry written by hand (no category says it is a
// browser), or Firefox ESR's as Debian installs it.
enum class Browser { handWritten, debianFirefoxEsr };

void installBrowser(const fs::path& home, Browser browser) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  if (browser == Browser::handWritten) {
    std::ofstream(applications / "firefox.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\nIcon=firefox\n";
    return;
  }
  fs::copy_file(fs::path(MIVORA_TEST_FIXTURES) / "applications/firefox-esr.desktop",
                applications / "firefox-esr.desktop");
}

void makeHome(const fs::path& home, Browser browser) {
  installBrowser(home, browser);
  fs::create_directories(home / "Projects/shop/.git");
  std::ofstream(home / "Projects/shop/.git/config") << "[core]\n\tbare = false\n";
  std::ofstream(home / "Projects/shop/README.md") << "# Shop\n\nThe storefront.\n";
  const auto history = fileContents(fs::path(MIVORA_TEST_FIXTURES) / "shell/bash_history");
  std::ofstream(home / ".bash_history") << history.value_or("");
}

struct Case {
  const char* name;
  const char* query;
  Row first;
  Browser browser = Browser::handWritten;
};

// One run of the program over a home with one of the browsers, answering that home's queries.
struct HomeRun {
  std::unique_ptr<ProgramRun> run;
  std::optional<int> status;
  std::string report;
  std::map<std::string, std::vector<Row>> rows;
};

class LiveEvalFreshHomeTest : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<storetest::ScratchFolder>();
    for (const Browser browser : {Browser::handWritten, Browser::debianFirefoxEsr}) {
      runs_[browser] = answered(browser);
    }
  }

  static HomeRun answered(Browser browser) {
    HomeRun home;
    home.run = std::make_unique<ProgramRun>(*folder_ / ("run" + std::to_string(static_cast<int>(browser))));
    makeHome(home.run->home(), browser);
    {
      std::ofstream lines(home.run->path("queries.jsonl"));
      for (const Case& row : cases()) {
        if (row.browser == browser) lines << Json{{"id", row.name}, {"q", row.query}}.dump() << "\n";
      }
    }
    home.run->start({"--live-eval", home.run->path("queries.jsonl").string(),
                     home.run->path("report.json").string()});
    home.status = home.run->wait();
    home.report = fileContents(home.run->path("report.json")).value_or("");
    home.rows = rowsByQuery(Json::parse(home.report, nullptr, /*allow_exceptions=*/false));
    return home;
  }

  static void TearDownTestSuite() {
    runs_.clear();
    folder_.reset();
  }

 public:
  static std::vector<Case> cases() {
    return {
        // A command whose name holds "_" is found as a command without one is.
        {"ACommandNamedWithAnUnderscore", "mysql_upgrade command",
         {"terminalCommand", "mysql_upgrade --force", ""}},
        {"ACommandNamedWithoutOne", "rsync command",
         {"terminalCommand", "rsync -av ~/Music/ /media/backup/music/", ""}},
        // A lone word that begins a command of the history reaches that command, not only code.
        {"TheCommandsNameAlone", "mysql_upgrade", {"terminalCommand", "mysql_upgrade --force", ""}},
        // The application named after "in" opens the thing: a web search for it in the browser,
        // no unrelated project folder.
        {"OpenATopicInTheBrowser", "open c++ reference in firefox",
         {"webPage", "c++ reference in Firefox", "Firefox"}},
        // The same with Firefox ESR as Debian installs it: a web search for the whole topic in
        // a new tab of it, "c++" with its signs.
        {"OpenATopicInFirefoxEsr", "open c++ reference in firefox",
         {"webPage", "Open C++ Reference in Firefox ESR", "Firefox ESR"}, Browser::debianFirefoxEsr},
    };
  }

  static inline std::unique_ptr<storetest::ScratchFolder> folder_;
  static inline std::map<Browser, HomeRun> runs_;
};

TEST_P(LiveEvalFreshHomeTest, theFirstRowIsWhatTheUserAskedFor) {
  const Case& row = GetParam();
  HomeRun& home = runs_[row.browser];
  ASSERT_EQ(home.status, 0) << home.run->output("stderr");
  SCOPED_TRACE(home.report);
  const std::vector<Row>& rows = home.rows[row.query];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().type, row.first.type);
  EXPECT_EQ(rows.front().title, row.first.title);
  EXPECT_EQ(rows.front().openWithAppName, row.first.openWithAppName);
}

INSTANTIATE_TEST_SUITE_P(LiveEvalFreshHome, LiveEvalFreshHomeTest,
                         testing::ValuesIn(LiveEvalFreshHomeTest::cases()), rowName);

}  // namespace
}  // namespace mivora
