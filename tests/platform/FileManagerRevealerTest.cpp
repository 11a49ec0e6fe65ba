#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "platform/fake/FakeApplicationLauncher.h"
#include "platform/linux/FileManagerRevealer.h"

namespace mivora {
namespace {

using platformtest::ScopedEnvironment;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A session without a bus: the file manager cannot be asked, so the folder is opened.
class FileManagerRevealerTest : public ::testing::Test {
 protected:
  FileManagerRevealerTest()
      : noBus_("DBUS_SESSION_BUS_ADDRESS",
               ("unix:path=" + (paths::home() / "no-bus-here").string()).c_str()),
        folderOpener_(std::make_shared<FakeApplicationLauncher>()),
        revealer_(folderOpener_) {}

  ScopedEnvironment noBus_;
  std::shared_ptr<FakeApplicationLauncher> folderOpener_;
  FileManagerRevealer revealer_;
};

TEST_F(FileManagerRevealerTest, opensTheHoldingFolderWhenNoFileManagerAnswers) {
  struct Case {
    const char* item;
    const char* openedFolder;
  };
  const std::vector<Case> cases = {
      {"/data/a b/report.pdf", "file:///data/a%20b"},
      {"/data/projects/", "file:///data"},
      {"/data/projects", "file:///data"},
  };
  for (const Case& c : cases) {
    auto opener = std::make_shared<FakeApplicationLauncher>();
    EXPECT_TRUE(FileManagerRevealer(opener).reveal(c.item)) << c.item;
    EXPECT_THAT(opener->openedUris(), ElementsAre(c.openedFolder)) << c.item;
  }
}

TEST_F(FileManagerRevealerTest, failsWhenTheFolderCannotBeOpenedEither) {
  folderOpener_->failOpens();

  EXPECT_FALSE(revealer_.reveal("/data/report.pdf"));
}

TEST_F(FileManagerRevealerTest, revealsNothingForARelativePath) {
  EXPECT_FALSE(revealer_.reveal("report.pdf"));
  EXPECT_THAT(folderOpener_->openedUris(), IsEmpty());
}

}  // namespace
}  // namespace mivora
