#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// Requests that ask the machine to do something, put to the built program over a home whose
// READMEs talk about the computer, the laptop and its sleep: a request that names the machine
// ("put the laptop to sleep") is still the system action, and a system request answers with
// the action or with nothing, never with those files.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

struct Row {
  std::string type;
  std::string title;
};

struct Answer {
  std::string route;
  std::vector<Row> rows;
};

std::map<std::string, Answer> answersByQuery(const Json& report) {
  std::map<std::string, Answer> answers;
  if (!report.is_array()) return answers;
  for (const Json& answer : report) {
    Answer& kept = answers[answer.value("query", "")];
    kept.route = answer.value("route", "");
    for (const Json& result : answer.value("results", Json::array())) {
      kept.rows.push_back({result.value("type", ""), result.value("title", "")});
    }
  }
  return answers;
}

void makeHome(const fs::path& home) {
  const std::time_t lastWeek = noonDaysAgo(7);
  write(home / "Projects/laptop-setup/README.md",
        "# Laptop setup\n\nPut the laptop to sleep when the lid closes; lock the computer when "
        "idle. Turn on dark mode on this machine.\n",
        lastWeek);
  write(home / "Projects/laptop-setup/sleep_timer.py",
        "def put_computer_to_sleep(minutes):\n    pass\n", lastWeek);
  write(home / "Projects/pc-tools/README.md",
        "# PC tools\n\nScripts that put my pc to sleep and restart the computer.\n", lastWeek);
  fs::create_directories(home / "Projects/pc-tools/.git");
  std::ofstream(home / "Projects/pc-tools/.git/config") << "[core]\n\tbare = false\n";
}

struct Case {
  const char* name;
  const char* query;
  const char* route;
  // The first row's type and title; none when the answer is "No results".
  std::optional<Row> first;
};

class LiveEvalSystemRequestsTest : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<storetest::ScratchFolder>();
    run_ = std::make_unique<ProgramRun>(*folder_ / "run");
    makeHome(run_->home());
    {
      std::ofstream lines(run_->path("queries.jsonl"));
      for (const Case& row : cases()) {
        lines << Json{{"id", row.name}, {"q", row.query}}.dump() << "\n";
      }
    }
    run_->start({"--live-eval", run_->path("queries.jsonl").string(),
                 run_->path("report.json").string()});
    status_ = run_->wait();
    report_ = fileContents(run_->path("report.json")).value_or("");
    answers_ = answersByQuery(Json::parse(report_, nullptr, /*allow_exceptions=*/false));
  }

  static void TearDownTestSuite() {
    run_.reset();
    folder_.reset();
  }

 public:
  static std::vector<Case> cases() {
    const Row sleep{"systemToggle", "Sleep"};
    return {
        {"TheActionAlone", "sleep", "system", sleep},
        {"PutTheComputerToSleep", "put the computer to sleep", "system", sleep},
        {"PutTheLaptopToSleep", "put the laptop to sleep", "system", sleep},
        {"PutMyPcToSleep", "put my pc to sleep", "system", sleep},
        {"LockTheComputer", "lock the computer", "system", Row{"systemToggle", "Lock Screen"}},
        {"DarkModeOnThisMachine", "turn on dark mode on this machine", "system",
         Row{"systemToggle", "Toggle Dark Mode"}},
        // No toggle restarts the machine: nothing, not the READMEs that mention restarting.
        {"AnActionNoToggleDoes", "restart the computer", "system", std::nullopt},
        // Files are still found by their name.
        {"AFileByName", "readme", "", Row{"file", "README.md"}},
        {"AFileNamedAfterTheAction", "sleep_timer.py", "", Row{"file", "sleep_timer.py"}},
    };
  }

  static inline std::unique_ptr<storetest::ScratchFolder> folder_;
  static inline std::unique_ptr<ProgramRun> run_;
  static inline std::optional<int> status_;
  static inline std::string report_;
  static inline std::map<std::string, Answer> answers_;
};

TEST_P(LiveEvalSystemRequestsTest, answersWithTheActionOrNothing) {
  const Case& row = GetParam();
  ASSERT_EQ(status_, 0) << run_->output("stderr");
  SCOPED_TRACE(report_);
  const Answer& answer = answers_[row.query];
  if (*row.route != '\0') {
    EXPECT_EQ(answer.route, row.route);
  }
  if (!row.first) {
    EXPECT_TRUE(answer.rows.empty());
    return;
  }
  ASSERT_FALSE(answer.rows.empty());
  EXPECT_EQ(answer.rows.front().type, row.first->type);
  EXPECT_EQ(answer.rows.front().title, row.first->title);
  if (row.first->type == "file") return;
  for (const Row& shown : answer.rows) EXPECT_NE(shown.type, "file") << shown.title;
}

INSTANTIATE_TEST_SUITE_P(LiveEvalSystemRequests, LiveEvalSystemRequestsTest,
                         testing::ValuesIn(LiveEvalSystemRequestsTest::cases()), rowName);

}  // namespace
}  // namespace mivora
