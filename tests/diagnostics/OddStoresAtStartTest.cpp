#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "core/sqlite/FullDisk.h"
#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/FileContents.h"
#include "platform/ScopedEnvironment.h"
#include "platform/SmallFileSystem.h"
#include "platform/XvfbServer.h"
#include "store/ScratchFolder.h"

// The built program started as a user starts it, over a home whose settings or stores are
// not what they should be: it either gets past them with a line in its failure log, or stops
// and says why there.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using evaltest::ProgramRun;
using platformtest::eventually;

fs::path failureLog(const ProgramRun& run) {
  return run.home() / ".local/state/orvanta/failures.log";
}

std::string failureLines(const ProgramRun& run) {
  return fileContents(failureLog(run)).value_or("");
}

struct EvalRow {
  const char* name;
  std::function<void(const fs::path& home)> spoil;
  int exitStatus;
  // Each must be in the failure log, each a line's beginning or part of it.
  std::vector<std::string> logged;
};

class OddStoresAtStartTest : public testing::TestWithParam<EvalRow> {};

TEST_P(OddStoresAtStartTest, anEvaluationRunGetsPastOrStopsSayingWhyInTheFailureLog) {
  const storetest::ScratchFolder scratch;
  ProgramRun run(scratch / "run");
  fs::create_directories(run.home());
  GetParam().spoil(run.home());
  std::ofstream(run.path("queries.jsonl")) << R"({"id": "notes", "q": "garden notes"})" << "\n";

  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  EXPECT_EQ(run.wait(), GetParam().exitStatus) << run.output("stderr");
  const std::string logged = failureLines(run);
  for (const std::string& part : GetParam().logged) {
    EXPECT_THAT(logged, testing::HasSubstr(part));
  }
}

const fs::path kSettings = ".config/mivora/defaults.json";
const fs::path kData = ".local/share/Mivora";

INSTANTIATE_TEST_SUITE_P(
    OddStoresAtStartTest, OddStoresAtStartTest,
    testing::Values(
        EvalRow{"SettingsFileIsAFolder",
                [](const fs::path& home) { fs::create_directories(home / kSettings / "kept"); },
                0,
                {"settings file: the file ", "defaults.json could not be read as settings (it is "
                 "a folder, not a file); it was set aside as ",
                 "and the settings start from their defaults"}},
        EvalRow{"DataFolderIsAFile",
                [](const fs::path& home) {
                  fs::create_directories((home / kData).parent_path());
                  std::ofstream(home / kData) << "a file where the data folder should be";
                },
                1,
                {"fatal error: Initialising the record store's container failed: "}}),
    rowName);

int linesHolding(const std::string& log, const std::string& part) {
  int count = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) != std::string::npos) ++count;
  }
  return count;
}

std::string firstTitle(const std::string& report) {
  const auto answers = nlohmann::json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!answers.is_array() || answers.empty()) return "";
  const auto results = answers.front().value("results", nlohmann::json::array());
  return results.empty() ? "" : results.front().value("title", "");
}

// The crawl lock's name taken by something that cannot serve as a lock: the run still crawls
// and answers, as one process alone would, and the failure log says once which file and why.
// A link there is never followed: nothing is made or changed where it points.
TEST(OddStoresCrawlLock, aLockThatCannotBeUsedIsOneFailureLineAndTheCrawlGoesOn) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& lockFile, const fs::path& elsewhere)> takePlace;
    std::string why;
  };
  const std::string link = "a symbolic link is in its place, and the lock never follows one";
  const Case cases[] = {
      {"a folder",
       [](const fs::path& lockFile, const fs::path&) { fs::create_directories(lockFile / "x"); },
       "a folder is in its place"},
      {"a link to nowhere",
       [](const fs::path& lockFile, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "made-through-the-link.lock", lockFile);
       },
       link},
      {"a link to a file of the user's",
       [](const fs::path& lockFile, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "kept.txt") << "kept as it is";
         fs::create_symlink(elsewhere / "kept.txt", lockFile);
       },
       link},
      {"a named pipe",
       [](const fs::path& lockFile, const fs::path&) {
         ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0);
       },
       "something other than a file is in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const storetest::ScratchFolder scratch;
    ProgramRun run(scratch / "run");
    evaltest::write(run.home() / "Documents/harbour-lease-renewal.txt", "the harbour office",
                    evaltest::secondsAgo(std::chrono::hours(1)));
    const fs::path lockFile = run.home() / kData / "mivora-index.sqlite-crawl.lock";
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(lockFile.parent_path());
    fs::create_directories(elsewhere);
    c.takePlace(lockFile, elsewhere);
    std::ofstream(run.path("queries.jsonl"))
        << R"({"id": "lease", "q": "harbour-lease-renewal.txt"})" << "\n";

    run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});

    EXPECT_EQ(run.wait(), 0) << run.output("stderr");
    EXPECT_EQ(firstTitle(run.output("report.json")), "harbour-lease-renewal.txt")
        << run.output("report.json");
    const std::string logged = failureLines(run);
    EXPECT_EQ(linesHolding(logged, "file index: the crawl lock " + lockFile.string() +
                                       " cannot be used: " + c.why +
                                       "; this crawl goes on without it"),
              1)
        << logged;
    EXPECT_FALSE(fs::exists(elsewhere / "made-through-the-link.lock"));
    if (fs::exists(elsewhere / "kept.txt")) {
      EXPECT_EQ(fileContents(elsewhere / "kept.txt"), "kept as it is");
    }
  }
}

// The data folder on a disk of its own, much smaller than the index of the home's notes: a
// little more than the space a crawl leaves free.
class OddStoresOnAFullDisk : public testing::Test {
 protected:
  static constexpr std::size_t kDiskBytes = FullDisk::kReserveBytes + 2 * 1024 * 1024;
  static constexpr int kNotes = 3000;

  void SetUp() override {
    fs::create_directories(run_.home());
    std::string whyNot;
    disk_ = platformtest::SmallFileSystem::mount(run_.home() / ".local/share", kDiskBytes, whyNot);
    if (!disk_) GTEST_SKIP() << whyNot;
    for (int note = 0; note < kNotes; ++note) {
      std::string text;
      for (int word = 0; word < 400; ++word) {
        text += "note" + std::to_string(note) + "word" + std::to_string(word) + ' ';
      }
      evaltest::write(run_.home() / "Documents" / ("note-" + std::to_string(note) + ".txt"), text,
                      evaltest::secondsAgo(std::chrono::hours(1)));
    }
  }

  std::uintmax_t freeDataBytes() const {
    struct statvfs disk {};
    if (::statvfs((run_.home() / ".local/share").c_str(), &disk) != 0) return 0;
    return static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
  }

  const storetest::ScratchFolder scratch_;
  ProgramRun run_{scratch_ / "run"};
  std::unique_ptr<platformtest::SmallFileSystem> disk_;  // unmounted first
};

TEST_F(OddStoresOnAFullDisk, everyEvaluationRunAnswersAndSaysOnceThatTheDiskIsFull) {
  std::ofstream(run_.path("queries.jsonl")) << R"({"id": "notes", "q": "garden notes"})" << "\n";
  const std::string fullDisk =
      "file index: the disk holding " + (run_.home() / kData).string() + " is nearly full (";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    fs::remove(run_.path("report.json"));
    run_.start(
        {"--live-eval", run_.path("queries.jsonl").string(), run_.path("report.json").string()});
    EXPECT_EQ(run_.wait(), 0) << run_.output("stderr") << failureLines(run_);
    EXPECT_TRUE(fs::exists(run_.path("report.json")));
    EXPECT_LT(freeDataBytes(), FullDisk::kReserveBytes) << "the index did not fill the disk";
    EXPECT_GT(freeDataBytes(), 1024 * 1024u) << "the index took the disk's last space";
    const std::string logged = failureLines(run_);
    EXPECT_EQ(linesHolding(logged, fullDisk), start) << logged;
    EXPECT_EQ(linesHolding(logged, "SQLite code 13"), 0) << logged;
  }
}

// A desktop of the test's own; the test is skipped without Xvfb.
class OddStoresOnADesktop : public testing::Test {
 protected:
  void SetUp() override {
    server_ = platformtest::XvfbServer::start();
    if (!server_) GTEST_SKIP() << "Xvfb cannot be started";
    display_.emplace("DISPLAY", server_->display().c_str());
  }

  // The first window on screen of that name, empty while there is none.
  static std::string visibleWindowNamed(const std::string& name) {
    const std::string windows = platformtest::outputOf(
        {"xdotool", "search", "--onlyvisible", "--limit", "1", "--name", "^" + name + "$"});
    return windows.substr(0, windows.find('\n'));
  }

  static std::string focusedWindow() {
    const std::string focus = platformtest::outputOf({"xdotool", "getwindowfocus"});
    return focus.substr(0, focus.find('\n'));
  }

  std::unique_ptr<platformtest::XvfbServer> server_;
  std::optional<platformtest::ScopedEnvironment> display_;
  const platformtest::ScopedEnvironment onX11_{"QT_QPA_PLATFORM", "xcb"};
  const storetest::ScratchFolder scratch_;
};

TEST_F(OddStoresOnADesktop, aFolderAtTheOlderSettingsFileIsPassedWithALine) {
  ProgramRun run(scratch_ / "run");
  fs::create_directories(run.home() / ".config/com.mivora.launcher/defaults.json");
  run.start({});
  EXPECT_TRUE(eventually(
      [&] { return failureLines(run).find("older settings file") != std::string::npos; }, 60s))
      << failureLines(run) << run.output("stderr");
  EXPECT_TRUE(run.running()) << run.output("stderr");
  EXPECT_THAT(failureLines(run),
              testing::HasSubstr("settings file: the older settings file " +
                                 (run.home() / ".config/com.mivora.launcher/defaults.json")
                                     .string() +
                                 " could not be read (it is a folder, not a file)"));
  run.stop();
}

TEST_F(OddStoresOnADesktop, aRecordsStoreThatCannotBeOpenedIsToldInAWindowAndTheLog) {
  ProgramRun run(scratch_ / "run");
  fs::create_directories((run.home() / kData).parent_path());
  std::ofstream(run.home() / kData) << "a file where the data folder should be";
  run.start({});
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = visibleWindowNamed("Orvanta")).empty(); }, 60s))
      << run.output("stderr");
  EXPECT_TRUE(run.running()) << "the program waits for the user to read why it stops";
  // The user reads it and presses OK, once the window holds the keyboard's focus: a key
  // pressed before goes elsewhere.
  ASSERT_TRUE(eventually([&] { return focusedWindow() == window; }, 60s))
      << "the message window never took the focus; it holds " << focusedWindow();
  platformtest::runProgram({"xdotool", "key", "Return"});
  EXPECT_EQ(run.wait(60s), 1) << run.output("stderr");
  EXPECT_THAT(failureLines(run),
              testing::HasSubstr("fatal error: Initialising the record store's container "
                                 "failed: "));
}

// Another local user: the one unprivileged account every Debian system has.
constexpr uid_t kOtherUser = 65534;

TEST_F(OddStoresOnADesktop, aCacheFolderOfAnotherUserStillLetsOneLauncherRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const platformtest::ScopedEnvironment temporary("TMPDIR", scratch_.folder("tmp").c_str());
  ProgramRun first(scratch_ / "run");
  first.withoutRuntimeFolder();
  const fs::path cache = first.home() / ".cache/orvanta";
  fs::create_directories(cache);
  ASSERT_EQ(::chown(cache.c_str(), kOtherUser, kOtherUser), 0);
  first.start({});
  const fs::path socketFolder = scratch_ / "tmp" / ("orvanta-" + std::to_string(::getuid()));
  EXPECT_TRUE(eventually([&] {
    std::error_code ignored;
    return fs::exists(socketFolder, ignored) && !fs::is_empty(socketFolder, ignored);
  }, 60s)) << first.output("stderr");

  ProgramRun second(scratch_ / "run");  // the same home, started again
  second.withoutRuntimeFolder();
  second.start({});
  EXPECT_EQ(second.wait(30s), 0) << "the second start hands over to the first and ends";
  EXPECT_TRUE(first.running());
  first.stop();
}

}  // namespace
}  // namespace mivora
