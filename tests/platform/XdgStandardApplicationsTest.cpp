#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordingHandler.h"
#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "platform/linux/XdgStandardApplications.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using platformtest::recordedLines;
using platformtest::ScopedEnvironment;

// A $PATH of one folder holding a terminal "mivora-term" and the fallback terminal.
class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() : bin_(paths::home() / "terminal-bin"), path_("PATH", bin_.c_str()) {
    platformtest::writeRecorder(bin_ / "mivora-term", output());
    platformtest::writeRecorder(bin_ / XdgStandardApplications::kFallbackTerminal, output());
  }
  ~TerminalTest() override {
    fs::remove_all(bin_);
    fs::remove(output());
  }

  static fs::path output() { return paths::home() / "terminal.out"; }

  fs::path bin_;

 private:
  ScopedEnvironment path_;
};

TEST_F(TerminalTest, choosesTheUsersTerminalElseTheSystemOne) {
  struct Case {
    const char* name;
    const char* terminalVariable;  // nullptr: unset
    std::vector<std::string> expected;
  };
  const std::string fallback = (bin_ / XdgStandardApplications::kFallbackTerminal).string();
  const std::vector<Case> cases = {
      {"the user's terminal with its options", "mivora-term --hold -e 'a b'",
       {(bin_ / "mivora-term").string(), "--hold", "-e", "a b"}},
      {"unset", nullptr, {fallback}},
      {"empty", "", {fallback}},
      {"not installed", "mivora-missing-term", {fallback}},
      {"not a command line", "mivora-term 'unclosed", {fallback}},
  };
  for (const Case& c : cases) {
    ScopedEnvironment terminal("TERMINAL", c.terminalVariable);
    EXPECT_EQ(XdgStandardApplications::terminalCommand(), c.expected) << c.name;
  }
}

TEST_F(TerminalTest, withoutTheSystemsTerminalTakesTheFirstKnownOneInstalled) {
  fs::remove(bin_ / XdgStandardApplications::kFallbackTerminal);
  ScopedEnvironment terminal("TERMINAL", nullptr);
  // Installed one by one from the last of the list: each new one is preferred.
  for (auto known = XdgStandardApplications::kKnownTerminals.rbegin();
       known != XdgStandardApplications::kKnownTerminals.rend(); ++known) {
    platformtest::writeRecorder(bin_ / *known, output());
    EXPECT_EQ(XdgStandardApplications::terminalCommand(),
              std::vector<std::string>{(bin_ / *known).string()})
        << *known;
  }
}

TEST_F(TerminalTest, opensNothingWithoutAnyTerminal) {
  fs::remove(bin_ / XdgStandardApplications::kFallbackTerminal);
  ScopedEnvironment terminal("TERMINAL", nullptr);

  EXPECT_TRUE(XdgStandardApplications::terminalCommand().empty());
  EXPECT_FALSE(XdgStandardApplications().openTerminal(paths::home()));
}

TEST_F(TerminalTest, startsTheTerminalWorkingInTheFolderInASessionOfItsOwn) {
  const fs::path folder = paths::home() / "project folder";
  fs::create_directories(folder);
  ScopedEnvironment terminal("TERMINAL", "mivora-term --hold");

  ASSERT_TRUE(XdgStandardApplications().openTerminal(folder));

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "session-leader");
  EXPECT_EQ(lines[1], folder.string());
  EXPECT_EQ(lines[2], "--hold");
  fs::remove_all(folder);
}

TEST_F(TerminalTest, opensNoTerminalInAMissingFolder) {
  ScopedEnvironment terminal("TERMINAL", "mivora-term");

  EXPECT_FALSE(XdgStandardApplications().openTerminal(paths::home() / "no such folder"));
}

TEST_F(TerminalTest, mailGetsTheFileAsOneArgumentWhateverItsName) {
  platformtest::writeRecorder(bin_ / XdgStandardApplications::kMailTool, output());
  const fs::path file = paths::home() / "q1 report; rm -rf ~ $(x).pdf";

  ASSERT_TRUE(XdgStandardApplications().composeMail(file));

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], "session-leader");
  EXPECT_EQ(lines[2], "--attach");
  EXPECT_EQ(lines[3], file.string());
}

TEST_F(TerminalTest, noMailToolComposesNothing) {
  EXPECT_FALSE(XdgStandardApplications().composeMail(paths::home() / "a.pdf"));
}

}  // namespace
}  // namespace mivora
