#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/PdfFixture.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

extern char** environ;

// The built program, run headless over a small home folder made here, as a user runs it: its
// own process, so its shared services see only this home folder.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// A run of two queries over a dozen files takes about six seconds; only a hung program comes
// near this.
constexpr auto kPatience = 90s;

// A valid one-pixel PNG.
constexpr unsigned char kPngBytes[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0x0d, 0xef, 0x46,
    0xb8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::string kPng(reinterpret_cast<const char*>(kPngBytes), sizeof kPngBytes);

std::time_t secondsAgo(std::chrono::seconds age) {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
}

// Noon of yesterday in local time: "yesterday" whenever the program runs today.
std::time_t yesterdayNoon() {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mday -= 1;
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

void setModified(const fs::path& file, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

void write(const fs::path& file, const std::string& contents, std::time_t modified) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  setModified(file, modified);
}

// The home folder every run searches, with its hidden XDG folders.
void makeHome(const fs::path& home) {
  for (const char* hidden : {".local/share", ".config", ".cache", ".local/state"}) {
    fs::create_directories(home / hidden);
  }
  // Outside the folders whose images go through text recognition, which would add seconds.
  write(home / "Screenshots/Screenshot old.png", kPng, secondsAgo(240h));
  write(home / "Screenshots/Screenshot newest.png", kPng, secondsAgo(1h));
  write(home / "Screenshots/Screenshot middle.png", kPng, secondsAgo(72h));
  write(home / "Screenshots/holiday.png", kPng, secondsAgo(30min));

  write(home / "Documents/scan-0042.pdf", pdffixture::document({"Invoice 2041 total due 120 EUR"}),
        secondsAgo(100h));
  write(home / "Documents/letter.pdf", pdffixture::document({"Dear Anna thanks for the visit"}),
        secondsAgo(50h));

  write(home / "Projects/tetris/README.md", "# Tetris\nFalling blocks.\n", secondsAgo(30h));
  write(home / "Projects/tetris/package.json", "{\"name\": \"tetris\"}\n", secondsAgo(30h));
  write(home / "Projects/tetris/src/main.js", "function drop() {}\n", secondsAgo(30h));
  write(home / "Documents/tetris-ideas.txt", "ideas for the game", secondsAgo(200h));

  write(home / "Documents/Reports/weekly-report.txt", "weekly numbers", yesterdayNoon());
  write(home / "Documents/Reports/old-report.txt", "older numbers", secondsAgo(240h));
  write(home / "Documents/report-template.txt", "a template", secondsAgo(960h));
}

// One run of the program in a folder of its own: its home folder, XDG folders, queries,
// report and the files its standard output and error went to.
class ProgramRun {
 public:
  explicit ProgramRun(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_ / "runtime");
    fs::permissions(folder_ / "runtime", fs::perms::owner_all);
  }

  fs::path home() const { return folder_ / "home"; }
  fs::path path(const std::string& name) const { return folder_ / name; }
  std::string output(const char* name) const { return fileContents(path(name)).value_or(""); }

  // Starts the program with these arguments after the program path.
  void start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MIVORA_ORVANTA_PATH);
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = path("stdout").string();
    const std::string err = path("stderr").string();
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&child_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) child_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }

  // The exit status; nothing when the program did not start, crashed or did not end in time
  // (it is killed then).
  std::optional<int> wait() {
    if (child_ == 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
        child_ = 0;
        return std::nullopt;
      }
      std::this_thread::sleep_for(20ms);
    }
    child_ = 0;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

 private:
  // This process's environment with the home and XDG folders moved into the run's folder.
  std::vector<std::string> childEnvironment() const {
    const std::vector<std::pair<std::string, fs::path>> moved = {
        {"HOME", home()},
        {"XDG_DATA_HOME", home() / ".local/share"},
        {"XDG_CONFIG_HOME", home() / ".config"},
        {"XDG_CACHE_HOME", home() / ".cache"},
        {"XDG_STATE_HOME", home() / ".local/state"},
        {"XDG_RUNTIME_DIR", folder_ / "runtime"}};
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      const std::string name = variable.substr(0, variable.find('='));
      const bool isMoved = std::any_of(moved.begin(), moved.end(),
                                       [&](const auto& pair) { return pair.first == name; });
      if (!isMoved) variables.push_back(variable);
    }
    for (const auto& [name, path] : moved) variables.push_back(name + "=" + path.string());
    return variables;
  }

  fs::path folder_;
  pid_t child_ = 0;
};

// Two runs of two queries each, at the same time: each run waits about two seconds after its
// warm-up and at least about two seconds per query, whatever the query.
class LiveEvalEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new storetest::ScratchFolder;
    runs_ = new std::vector<ProgramRun>{ProgramRun(*folder_ / "files"),
                                        ProgramRun(*folder_ / "places")};
    const std::vector<std::string> queries = {
        "{\"id\":\"shot\",\"q\":\"latest screenshot\"}\n"
        "{\"id\":\"invoice\",\"q\":\"invoice pdf\"}\n",
        "{\"id\":\"tetris\",\"q\":\"tetris project\"}\n"
        "{\"id\":\"report\",\"q\":\"report from yesterday\"}\n"};
    for (std::size_t i = 0; i < runs_->size(); ++i) {
      ProgramRun& run = (*runs_)[i];
      makeHome(run.home());
      std::ofstream(run.path("queries.jsonl")) << queries[i];
      run.start({"--live-eval", run.path("queries.jsonl").string(),
                 run.path("report.json").string()});
    }
    for (ProgramRun& run : *runs_) {
      statuses_.push_back(run.wait());
      const auto text = fileContents(run.path("report.json"));
      reports_.push_back(text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json());
    }
  }
  static void TearDownTestSuite() {
    delete runs_;
    runs_ = nullptr;
    delete folder_;
    folder_ = nullptr;
    statuses_.clear();
    reports_.clear();
  }

  // The report row of the query id; fails the test when there is none.
  static const Json& row(const std::string& id) {
    static const Json kNone;
    for (const Json& report : reports_) {
      if (!report.is_array()) continue;
      for (const Json& entry : report) {
        if (entry.value("id", "") == id) return entry;
      }
    }
    ADD_FAILURE() << "no row for " << id;
    return kNone;
  }

  // The path of the row's first result, relative to the home folder it was found in.
  static std::string firstPath(const Json& row) {
    if (!row.contains("results") || row["results"].empty()) return "(no results)";
    const fs::path path = row["results"][0].value("path", "(no path)");
    for (const ProgramRun& run : *runs_) {
      const fs::path relative = path.lexically_relative(run.home());
      if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return path.string();
  }

  static inline storetest::ScratchFolder* folder_ = nullptr;
  static inline std::vector<ProgramRun>* runs_ = nullptr;
  static inline std::vector<std::optional<int>> statuses_;
  static inline std::vector<Json> reports_;
};

TEST_F(LiveEvalEndToEndTest, endsWellAndReportsEveryQueryOnStandardErrorOnly) {
  for (std::size_t i = 0; i < runs_->size(); ++i) {
    const ProgramRun& run = (*runs_)[i];
    const std::string progress = run.output("stderr");
    ASSERT_EQ(statuses_[i], 0) << progress;
    ASSERT_TRUE(reports_[i].is_array()) << progress;
    EXPECT_EQ(reports_[i].size(), 2u);
    EXPECT_EQ(run.output("stdout"), "");
  }
  const std::string progress = (*runs_)[0].output("stderr");
  EXPECT_NE(progress.find("[1/2] latest screenshot → Screenshot newest.png\n"), std::string::npos)
      << progress;
  EXPECT_NE(progress.find("[2/2] invoice pdf → "), std::string::npos) << progress;
}

TEST_F(LiveEvalEndToEndTest, theNewestScreenshotComesFirst) {
  EXPECT_EQ(firstPath(row("shot")), "Screenshots/Screenshot newest.png");
}

TEST_F(LiveEvalEndToEndTest, thePdfWhoseTextSaysInvoiceIsFound) {
  EXPECT_EQ(firstPath(row("invoice")), "Documents/scan-0042.pdf");
}

TEST_F(LiveEvalEndToEndTest, theTetrisProjectFolderIsFound) {
  EXPECT_EQ(firstPath(row("tetris")), "Projects/tetris");
}

TEST_F(LiveEvalEndToEndTest, yesterdaysReportIsFound) {
  EXPECT_EQ(firstPath(row("report")), "Documents/Reports/weekly-report.txt");
}

TEST(LiveEvalProgramTest, aMissingInputEndsWithStatusTwoAndItsAbsolutePath) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder.path());
  fs::create_directories(run.home());

  run.start({"--live-eval", "no-such-queries.jsonl", run.path("report.json").string()});

  EXPECT_EQ(run.wait(), 2);
  EXPECT_EQ(run.output("stderr"),
            "cannot read " + (fs::current_path() / "no-such-queries.jsonl").string() + "\n");
  EXPECT_EQ(run.output("stdout"), "");
  EXPECT_FALSE(fs::exists(run.path("report.json")));
}

}  // namespace
}  // namespace mivora
