#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/TestSettings.h"
#include "platform/fake/FakeAccessibilityTree.h"
#include "platform/fake/FakePermissionBackend.h"
#include "platform/fake/FakeWindowManager.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

class WindowsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowManager::setShared(windows_);
    AccessibilityTree::setShared(tree_);
    PermissionBackend::setShared(permissions_);
    UserSettings::setShared(settingsWith());
  }
  void TearDown() override {
    WindowManager::setShared(nullptr);
    AccessibilityTree::setShared(nullptr);
    PermissionBackend::setShared(nullptr);
    UserSettings::setShared(nullptr);
  }

  std::shared_ptr<FakeWindowManager> windows_ = std::make_shared<FakeWindowManager>();
  std::shared_ptr<FakeAccessibilityTree> tree_ = std::make_shared<FakeAccessibilityTree>();
  std::shared_ptr<FakePermissionBackend> permissions_ = std::make_shared<FakePermissionBackend>();
};

TEST_F(WindowsCommand, printsTheWindowsAndTheRowsOfTheirTabs) {
  windows_->setWindows({{.id = 5, .applicationId = "org.example.Notebook",
                         .applicationName = "Notebook", .processId = 42,
                         .title = "Notebook Window"}});
  auto window = std::make_shared<FakeAccessibilityElement>(FakeAccessibilityElement::Attributes{});
  window->add(tabButton("Tetris Notes"));
  tree_->windows[5] = window;
  permissions_->setGranted(PermissionBackend::Grant::windowControl, true);

  const nlohmann::json json = probe::windowsCommand({"windows"});

  EXPECT_EQ(json["windowControl"], true);
  EXPECT_EQ(json["windows"],
            (nlohmann::json::array({{{"id", 5},
                                     {"applicationId", "org.example.Notebook"},
                                     {"applicationName", "Notebook"},
                                     {"processId", 42},
                                     {"title", "Notebook Window"}}})));
  ASSERT_EQ(json["candidates"].size(), 2u);
  EXPECT_EQ(json["candidates"][0]["id"], "win::org.example.Notebook::Notebook Window");
  EXPECT_EQ(json["candidates"][1]["id"], "tab::org.example.Notebook::Tetris Notes");
  EXPECT_THROW(probe::windowsCommand({"windows", "extra"}), probe::UsageError);
}

// `--message-wait` puts trees that wait longer in the fake's place; a wait that is no whole
// number of milliseconds from 1 to 60000 is refused and leaves the trees as they were.
TEST_F(WindowsCommand, aMessageWaitReplacesTheTreesOnlyWhenItIsWholeMilliseconds) {
  probe::useMessageWait({"focus-tab", "tab::x::1::1", "--message-wait", "5000"});
  EXPECT_NE(AccessibilityTree::shared(), tree_);

  for (const std::string wait : {"0", "-5", "60001", "1.5", "5s", "", "99999999999"}) {
    AccessibilityTree::setShared(tree_);
    EXPECT_THROW(probe::useMessageWait({"windows", "--message-wait", wait}), probe::UsageError)
        << wait;
    EXPECT_EQ(AccessibilityTree::shared(), tree_) << wait;
  }
  EXPECT_THROW(probe::windowsCommand({"windows", "--message-wait"}), probe::UsageError);
  EXPECT_THROW(probe::windowsCommand({"windows", "--other", "5"}), probe::UsageError);
  probe::useMessageWait({"windows"});
  EXPECT_EQ(AccessibilityTree::shared(), tree_);
}

}  // namespace
}  // namespace mivora
