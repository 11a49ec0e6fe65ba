#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "RecordingHandler.h"
#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "platform/linux/PathEditorCommands.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using platformtest::recordedLines;
using platformtest::ScopedEnvironment;

// A $PATH of one folder holding an editor "code" that records its arguments, and a file
// "cursor" that may not be run.
class PathEditorCommandsTest : public ::testing::Test {
 protected:
  PathEditorCommandsTest() : bin_(paths::home() / "editor-bin"), path_("PATH", bin_.c_str()) {
    platformtest::writeRecorder(bin_ / "code", output());
    std::ofstream(bin_ / "cursor") << "#!/bin/sh\n";
    chmod((bin_ / "cursor").c_str(), 0644);
  }
  ~PathEditorCommandsTest() override {
    fs::remove_all(bin_);
    fs::remove(output());
  }

  static fs::path output() { return paths::home() / "editor.out"; }

  fs::path bin_;

 private:
  ScopedEnvironment path_;
};

TEST_F(PathEditorCommandsTest, installedMeansAnExecutableOnPath) {
  PathEditorCommands commands;
  EXPECT_TRUE(commands.isInstalled("code"));
  EXPECT_FALSE(commands.isInstalled("cursor")) << "not executable";
  EXPECT_FALSE(commands.isInstalled("windsurf"));
  EXPECT_FALSE(commands.isInstalled((bin_ / "code").string())) << "a name, never a path";
  EXPECT_FALSE(commands.start({"windsurf", "--goto", "/x.py:1"}));
}

TEST_F(PathEditorCommandsTest, startsInItsOwnSessionWithEachArgumentWhole) {
  const std::string file = "/h/it's \"$(touch pwned)\" `id`.py:12";
  ASSERT_TRUE(PathEditorCommands().start({"code", "--goto", file}));
  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "session-leader");
  EXPECT_EQ(lines[2], "--goto");
  EXPECT_EQ(lines[3], file);
}

}  // namespace
}  // namespace mivora
