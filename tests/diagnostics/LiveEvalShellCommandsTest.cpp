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

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program on a fresh home holding code and a bash history that a real bash wrote as
// the user typed: commands behind sudo, doas, env and its settings, time and nice, and one
// holding a password. Each request names a command as the user remembers it, by its program;
// the first request of the run is asked three times.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

constexpr const char* kScript = "/usr/bin/script";
constexpr const char* kBash = "/bin/bash";
constexpr const char* kSecret = "hunter2secret";

// The typed lines only have to reach the history: the programs they run do nothing here.
constexpr const char* kBashrc = R"(HISTFILE=$HOME/.bash_history
HISTTIMEFORMAT='%F %T '
PS1='$ '
sudo() { :; }
doas() { :; }
env() { :; }
nice() { :; }
pg_dump() { :; }
)";

const std::vector<std::string> kTyped = {
    "pg_dump --file=shop.sql shop",
    "sudo mysql_secure_installation",
    "sudo -u postgres pg_upgradecluster 15 main",
    std::string("env LC_ALL=C PGPASSWORD=") + kSecret + " pg_basebackup -D backup",
    "time nice -n 19 mysql_tzinfo_to_sql /usr/share/zoneinfo",
    "doas pg_lsclusters",
    std::string("sudo mysql -uroot -p") + kSecret + " shop",
};

struct Row {
  std::string type;
  std::string title;
  friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.type << " \"" << row.title << '"'; }

struct Case {
  const char* name;
  const char* query;
  const char* command;  // the first row's title: the command as the history holds it
};

const std::vector<Case>& cases() {
  static const std::vector<Case> rows = {
      {"TheFirstRequestOfTheRun", "pg_dump", "pg_dump --file=shop.sql shop"},
      {"BehindSudo", "mysql_secure_installation", "sudo mysql_secure_installation"},
      {"BehindSudoAndItsUser", "pg_upgradecluster", "sudo -u postgres pg_upgradecluster 15 main"},
      {"BehindEnvAndItsSettingsWithThePasswordMasked", "pg_basebackup",
       "env LC_ALL=C PGPASSWORD=\u2022\u2022\u2022\u2022 pg_basebackup -D backup"},
      {"BehindTimeAndNice", "mysql_tzinfo_to_sql",
       "time nice -n 19 mysql_tzinfo_to_sql /usr/share/zoneinfo"},
      {"BehindDoas", "pg_lsclusters", "doas pg_lsclusters"},
  };
  return rows;
}

// The first request is asked this many times, first of all.
constexpr int kAskings = 3;

void makeHome(const fs::path& home) {
  fs::create_directories(home / "Projects/shop/.git");
  std::ofstream(home / "Projects/shop/.git/config") << "[core]\n\tbare = false\n";
  std::ofstream(home / "Projects/shop/README.md") << "# Shop\n\nThe storefront.\n";
  fs::create_directories(home / "Projects/shop/tools");
  std::ofstream(home / "Projects/shop/tools/db_backup.py")
      << "import subprocess\n\n\ndef dump_database(name):\n"
         "    \"\"\"Writes the shop's database to a file.\"\"\"\n"
         "    subprocess.run([\"pg_dump\", \"--file\", name + \".sql\", name], check=True)\n";
  std::ofstream(home / "Projects/shop/tools/install_server.sh")
      << "#!/bin/sh\n# Sets the database server up.\napt-get install -y postgresql\n";
  std::ofstream(home / ".bashrc") << kBashrc;
}

// Types the lines into an interactive bash on a terminal of its own, as the user would.
std::string typeIntoBash(ProgramRun& run) {
  {
    std::ofstream typed(run.path("typed"));
    for (const std::string& line : kTyped) typed << line << '\n';
    typed << "exit\n";
  }
  run.startTool({kScript, "-qec",
                 std::string(kBash) + " --noprofile --rcfile " +
                     (run.home() / ".bashrc").string() + " -i",
                 "/dev/null"},
                run.path("typed"));
  if (run.wait(std::chrono::seconds(30)) != 0) return "bash did not finish: " + run.output("stdout");
  return {};
}

// One run of the program for all cases: bash types the history, then the requests are asked.
struct Answers {
  std::unique_ptr<storetest::ScratchFolder> folder;
  std::unique_ptr<ProgramRun> run;
  std::string bashFailure;
  std::optional<int> status;
  std::string report;
  std::map<std::string, std::vector<Row>> rows;  // by the request's id
};

void writeQueries(const ProgramRun& run) {
  std::ofstream lines(run.path("queries.jsonl"));
  for (int asking = 1; asking <= kAskings; ++asking) {
    lines << Json{{"id", "asking" + std::to_string(asking)}, {"q", cases().front().query}}.dump()
          << "\n";
  }
  for (const Case& row : cases()) lines << Json{{"id", row.name}, {"q", row.query}}.dump() << "\n";
}

Answers answered() {
  Answers answers;
  answers.folder = std::make_unique<storetest::ScratchFolder>();
  answers.run = std::make_unique<ProgramRun>(*answers.folder / "run");
  ProgramRun& run = *answers.run;
  makeHome(run.home());
  answers.bashFailure = typeIntoBash(run);
  if (!answers.bashFailure.empty()) return answers;
  writeQueries(run);
  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  answers.status = run.wait();
  answers.report = fileContents(run.path("report.json")).value_or("");
  const Json report = Json::parse(answers.report, nullptr, /*allow_exceptions=*/false);
  if (!report.is_array()) return answers;
  for (const Json& answer : report) {
    auto& rows = answers.rows[answer.value("id", "")];
    for (const Json& result : answer.value("results", Json::array())) {
      rows.push_back({result.value("type", ""), result.value("title", "")});
    }
  }
  return answers;
}

class ShellCommandsRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kScript) || !fs::exists(kBash)) GTEST_SKIP() << "bash or script is missing";
    static const Answers made = answered();
    answers_ = &made;
    ASSERT_EQ(made.bashFailure, "");
    ASSERT_EQ(made.status, 0) << made.run->output("stderr");
  }

  const Answers& answers() const { return *answers_; }
  const std::vector<Row>& rows(const std::string& id) const {
    static const std::vector<Row> none;
    const auto found = answers_->rows.find(id);
    return found == answers_->rows.end() ? none : found->second;
  }

 private:
  const Answers* answers_ = nullptr;
};

using LiveEvalShellCommandsTest = ShellCommandsRun;

TEST_F(LiveEvalShellCommandsTest, eachCommandIsFoundByItsProgram) {
  SCOPED_TRACE(answers().report);
  for (const Case& row : cases()) {
    const std::vector<Row>& found = rows(row.name);
    EXPECT_EQ(found.empty() ? Row{} : found.front(), (Row{"terminalCommand", row.command}))
        << row.name;
  }
}

// The histories are read before the first plan of the run: the first answer is the later one.
TEST_F(LiveEvalShellCommandsTest, theFirstAskingOfTheRunAnswersAsTheLaterOnes) {
  SCOPED_TRACE(answers().report);
  const std::vector<Row>& first = rows("asking1");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), (Row{"terminalCommand", cases().front().command}));
  for (int asking = 2; asking <= kAskings; ++asking) {
    EXPECT_EQ(rows("asking" + std::to_string(asking)), first) << "asking " << asking;
  }
}

// The password typed in the clear is in the history bash wrote, and masked in every answer.
TEST_F(LiveEvalShellCommandsTest, thePasswordIsInTheHistoryButInNoAnswer) {
  const std::string history =
      fileContents(answers().run->home() / ".bash_history").value_or("");
  ASSERT_NE(history.find(kSecret), std::string::npos) << history;
  EXPECT_EQ(answers().report.find(kSecret), std::string::npos) << answers().report;
}

}  // namespace
}  // namespace mivora
