#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <signal.h>

#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/FileContents.h"
#include "platform/ScopedEnvironment.h"
#include "platform/XvfbServer.h"
#include "store/HeldDatabase.h"
#include "store/ScratchFolder.h"

// The launcher started as a user starts it beside other starts and other processes: two starts
// at one instant (a login item and a key press) leave one launcher, and a start beside a store
// another process holds says so soon and ends or answers in bounded time.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using evaltest::ProgramRun;
using platformtest::eventually;

constexpr int kPairs = 20;
// A launcher's start on a busy machine takes seconds; only a start that never hands over or
// never ends comes near this.
constexpr auto kStartPatience = 60s;

fs::path failureLog(const fs::path& home) { return home / ".local/state/orvanta/failures.log"; }

class LauncherStarts : public testing::Test {
 protected:
  void SetUp() override {
    server_ = platformtest::XvfbServer::start();
    if (!server_) GTEST_SKIP() << "Xvfb cannot be started";
    display_.emplace("DISPLAY", server_->display().c_str());
  }

  // A run over the shared home, meeting the other runs on its socket in the home's cache folder.
  std::unique_ptr<ProgramRun> runOver(const fs::path& home, const std::string& name) {
    auto run = std::make_unique<ProgramRun>(scratch_ / name, home);
    run->withoutRuntimeFolder();
    return run;
  }

  std::unique_ptr<platformtest::XvfbServer> server_;
  std::optional<platformtest::ScopedEnvironment> display_;
  const platformtest::ScopedEnvironment onX11_{"QT_QPA_PLATFORM", "xcb"};
  const storetest::ScratchFolder scratch_;
};

TEST_F(LauncherStarts, twoStartsAtOneInstantLeaveOneLauncherThatToggleReaches) {
  for (int pair = 0; pair < kPairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    const fs::path home = scratch_ / ("home" + std::to_string(pair));
    fs::create_directories(home);
    const std::string name = "pair" + std::to_string(pair);
    auto first = runOver(home, name + "-first");
    auto second = runOver(home, name + "-second");
    first->start({});
    second->start({});
    // One hands its request to the other and ends; the other runs on as the launcher.
    const bool oneEnded =
        eventually([&] { return !first->running() || !second->running(); }, kStartPatience);
    ProgramRun& ended = !first->running() ? *first : *second;
    ProgramRun& launcher = !first->running() ? *second : *first;
    if (!oneEnded) {
      ADD_FAILURE() << "both starts run on as launchers";
      first->stop();
      second->stop();
      return;
    }
    EXPECT_EQ(ended.wait(), 0) << ended.output("stderr");
    EXPECT_TRUE(launcher.running()) << launcher.output("stderr");

    auto toggle = runOver(home, name + "-toggle");
    toggle->start({"--toggle"});
    EXPECT_EQ(toggle->wait(kStartPatience), 0) << "--toggle hands over to the launcher";
    EXPECT_TRUE(launcher.running()) << launcher.output("stderr");
    launcher.stop();
    if (HasFailure()) return;
  }
}

// Whether a launcher over `home` listens for later starts (its socket is in the home's cache
// folder, the runs having no runtime folder).
bool listens(const fs::path& home) {
  std::error_code unreadable;
  for (const auto& entry : fs::directory_iterator(home / ".cache/orvanta", unreadable)) {
    if (entry.path().extension() == ".sock") return true;
  }
  return false;
}

// A launcher told to end while a backup holds the records store spends seconds after its event
// loop on that store. A start made meanwhile leaves a running launcher once the hold and the
// ending launcher are over: the start is not handed to the one that ends.
TEST_F(LauncherStarts, aStartWhileTheLauncherEndsBesideAHeldRecordsStoreLeavesALauncher) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path home = scratch_ / ("ending" + std::to_string(round));
    fs::create_directories(home);
    const std::string name = "ending" + std::to_string(round);
    auto ending = runOver(home, name + "-launcher");
    ending->start({});
    ASSERT_TRUE(eventually([&] { return listens(home); }, kStartPatience))
        << ending->output("stderr");
    const fs::path records = home / ".local/share/Mivora/records.sqlite";
    ASSERT_TRUE(fs::exists(records));

    storetest::HeldDatabase holder(records, 8s);
    ASSERT_TRUE(holder.held());
    ASSERT_EQ(::kill(ending->pid(), SIGTERM), 0);
    // The start comes a second after the signal, as a user's would: while the ending launcher
    // waits on the held store.
    std::this_thread::sleep_for(1s);
    auto next = runOver(home, name + "-next");
    next->start({});
    EXPECT_TRUE(ending->wait(kStartPatience).has_value()) << "the ending launcher did not end";
    EXPECT_TRUE(eventually([&] { return holder.ended(); }, kStartPatience));

    EXPECT_TRUE(next->running()) << "no launcher runs: " << next->output("stderr");
    auto toggle = runOver(home, name + "-toggle");
    toggle->start({"--toggle"});
    EXPECT_EQ(toggle->wait(kStartPatience), 0) << toggle->output("stderr");
    EXPECT_TRUE(next->running()) << next->output("stderr");
    next->stop();
    if (HasFailure()) return;
  }
}

TEST_F(LauncherStarts, aStartBesideAHeldRecordsStoreSaysSoAndEndsWithinItsBound) {
  const fs::path home = scratch_ / "home";
  fs::create_directories(home);
  auto maker = runOver(home, "maker");
  maker->startTool({MIVORA_PROBE_PATH, "stores", "records"}, "/dev/null");
  ASSERT_EQ(maker->wait(), 0) << maker->output("stderr");
  const fs::path records = home / ".local/share/Mivora/records.sqlite";
  ASSERT_TRUE(fs::exists(records));

  storetest::HeldDatabase holder(records, 120s);
  ASSERT_TRUE(holder.held());
  auto run = runOver(home, "start");
  const auto started = std::chrono::steady_clock::now();
  run->start({});
  EXPECT_TRUE(eventually(
      [&] { return run->output("stderr").find("records store") != std::string::npos; }, 15s))
      << "the start says soon that it waits for the records store: " << run->output("stderr");
  EXPECT_THAT(fileContents(failureLog(home)).value_or(""),
              testing::HasSubstr("records store: waiting for the records store " +
                                 records.string()));
  // The start ends once its bound has passed: with the message window, which the user closes.
  std::string window;
  const bool ended = eventually(
      [&] {
        if (!run->running()) return true;
        window = platformtest::outputOf(
            {"xdotool", "search", "--onlyvisible", "--limit", "1", "--name", "^Orvanta$"});
        return !window.empty();
      },
      40s);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LE(took, 35s);
  if (!ended) {
    ADD_FAILURE() << "still waiting after 40 s: " << run->output("stderr");
    run->stop();
    return;
  }
  if (run->running()) {
    // The user reads why it stops and presses OK, once the window holds the keyboard's focus.
    window = window.substr(0, window.find('\n'));
    EXPECT_TRUE(eventually(
        [&] {
          const std::string focus = platformtest::outputOf({"xdotool", "getwindowfocus"});
          return focus.substr(0, focus.find('\n')) == window;
        },
        60s));
    platformtest::runProgram({"xdotool", "key", "Return"});
  }
  EXPECT_EQ(run->wait(60s), 1);
  EXPECT_THAT(run->output("stderr"),
              testing::HasSubstr("the records store " + records.string() +
                                 " was held by another process"));
}

}  // namespace
}  // namespace mivora
