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
// browser whose desktop entry the user wrote by hand (no category says it is a browser) and one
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

void makeHome(const fs::path& home) {
  fs::create_directories(home / ".local/share/applications");
  std::ofstream(home / ".local/share/applications/firefox.desktop")
      << "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\nIcon=firefox\n";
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
};

class LiveEvalFreshHomeTest : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<storetest::ScratchFolder>();
    run_ = std::make_unique<ProgramRun>(*folder_ / "run");
    makeHome(run_->home());
    {
      std::ofstream lines(run_->path("queries.jsonl"));
      for (const Case& row : cases()) lines << Json{{"id", row.name}, {"q", row.query}}.dump() << "\n";
    }
    run_->start(
        {"--live-eval", run_->path("queries.jsonl").string(), run_->path("report.json").string()});
    status_ = run_->wait();
    report_ = fileContents(run_->path("report.json")).value_or("");
    rows_ = rowsByQuery(Json::parse(report_, nullptr, /*allow_exceptions=*/false));
  }

  static void TearDownTestSuite() {
    rows_.clear();
    run_.reset();
    folder_.reset();
  }

  void SetUp() override { ASSERT_EQ(status_, 0) << run_->output("stderr"); }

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
    };
  }

  static inline std::unique_ptr<storetest::ScratchFolder> folder_;
  static inline std::unique_ptr<ProgramRun> run_;
  static inline std::optional<int> status_;
  static inline std::string report_;
  static inline std::map<std::string, std::vector<Row>> rows_;
};

TEST_P(LiveEvalFreshHomeTest, theFirstRowIsWhatTheUserAskedFor) {
  const Case& row = GetParam();
  SCOPED_TRACE(report_);
  const std::vector<Row>& rows = rows_[row.query];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().type, row.first.type);
  EXPECT_EQ(rows.front().title, row.first.title);
  EXPECT_EQ(rows.front().openWithAppName, row.first.openWithAppName);
}

INSTANTIATE_TEST_SUITE_P(LiveEvalFreshHome, LiveEvalFreshHomeTest,
                         testing::ValuesIn(LiveEvalFreshHomeTest::cases()), rowName);

}  // namespace
}  // namespace mivora
