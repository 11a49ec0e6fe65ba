#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/ActionDispatcher.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Paths.h"
#include "platform/RecordingHandler.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using platformtest::eventually;
using platformtest::recordedLines;
using platformtest::RecordingHandler;

// The dispatcher with the program's own services opening a text file for real: the test
// user's default application for text is a recorder that writes down what it was started
// with.
class ActionDispatcherLaunchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = paths::home() / "dispatch-launch-test";
    fs::create_directories(folder_);
    handler_ = std::make_unique<RecordingHandler>(kHandlerId, "Mivora Notes", output(),
                                                  std::vector<std::string>{"text/plain"});
    other_ = std::make_unique<RecordingHandler>(kOtherId, "Mivora Other", otherOutput(),
                                                std::vector<std::string>{"text/plain"});
    RecordingHandler::writeMimeApps({"text/plain=" + std::string(kHandlerId) + ".desktop"});
    std::ofstream(textFile()) << "some words\n";
    // GIO notices new desktop entries through a file monitor, so it may take a moment.
    eventually([] {
      const auto found = ApplicationLauncher::shared()->defaultApplicationFor(textFile());
      return found && found->id == kHandlerId;
    });
  }
  static void TearDownTestSuite() {
    handler_.reset();
    other_.reset();
    fs::remove_all(folder_);
    fs::remove(paths::xdgConfigHome() / "mimeapps.list");
  }
  void SetUp() override {
    fs::remove(output());
    fs::remove(otherOutput());
  }

  static fs::path output() { return folder_ / "handler.out"; }
  static fs::path otherOutput() { return folder_ / "other.out"; }
  static fs::path textFile() { return folder_ / "meeting notes.txt"; }

  static SearchCandidate textFileResult(CandidateMetadata metadata = {}) {
    SearchCandidate::Fields fields;
    fields.id = textFile().string();
    fields.type = SearchCandidateType::file;
    fields.title = textFile().filename().string();
    fields.path = Url::fromFilePath(textFile().string());
    fields.metadata = std::move(metadata);
    return SearchCandidate(std::move(fields));
  }

  static constexpr const char* kHandlerId = "mivora-dispatch-recorder";
  static constexpr const char* kOtherId = "mivora-dispatch-other";
  static inline fs::path folder_;
  static inline std::unique_ptr<RecordingHandler> handler_;
  static inline std::unique_ptr<RecordingHandler> other_;
  ManualMainLoop loop_;
  ActionDispatcher dispatcher_{LiveServices::actionDispatcher(loop_)};
};

TEST_F(ActionDispatcherLaunchTest, opensAFileResultWithTheDefaultApplication) {
  dispatcher_.execute(textFileResult(), SearchAction::open, "meeting notes");

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 3U) << "session, working folder and the one file";
  EXPECT_EQ(lines[2], textFile().string());
}

TEST_F(ActionDispatcherLaunchTest, opensAFileResultWithTheApplicationTheRequestNamed) {
  const CandidateMetadata chosen = {
      {std::string(MetadataKey::openWithAppPath), other_->entry().string()}};

  dispatcher_.execute(textFileResult(chosen), SearchAction::open, "meeting notes in other");

  const auto lines = recordedLines(otherOutput());
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[2], textFile().string());
}

}  // namespace
}  // namespace mivora
