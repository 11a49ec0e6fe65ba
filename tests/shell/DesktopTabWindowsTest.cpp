#include <gtest/gtest.h>

#include <memory>

#include "core/shell/DesktopTabWindows.h"
#include "platform/fake/FakeAccessibilityTree.h"
#include "platform/fake/FakeWindowManager.h"

// Focusing a browser tab through the desktop: the browser window whose title begins with the
// tab's, else the page tab of that name in one of the browser's windows.
namespace mivora {
namespace {

class DesktopTabWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_->setWindows({
        {.id = 7, .applicationId = "org.example.Notes", .title = "Quarterly Report"},
        {.id = 11, .applicationId = "chromium", .title = "Inbox - Chromium"},
        {.id = 12, .applicationId = "chromium", .title = "Quarterly Report - Chromium"},
    });
    windows_->setWindowTitles("chromium", {"Inbox - Chromium", "Quarterly Report - Chromium"});
  }

  std::shared_ptr<FakeWindowManager> windows_ = std::make_shared<FakeWindowManager>();
  std::shared_ptr<FakeAccessibilityTree> tree_ = std::make_shared<FakeAccessibilityTree>();
  int pauses_ = 0;
  DesktopTabWindows desktop_{windows_, tree_,
                             [this](std::chrono::milliseconds) { ++pauses_; }};
};

TEST_F(DesktopTabWindowsTest, raisesTheBrowsersWindowWhoseTitleBeginsWithTheTabs) {
  EXPECT_TRUE(desktop_.raiseWindowTitled("chromium", "Quarterly Report"));
  EXPECT_EQ(windows_->requests(),
            std::vector<std::string>{"raise chromium: Quarterly Report - Chromium"});
  EXPECT_FALSE(desktop_.raiseWindowTitled("firefox", "Quarterly Report"));
  EXPECT_FALSE(desktop_.raiseWindowTitled("chromium", ""));
}

TEST_F(DesktopTabWindowsTest, selectsThePageTabOfThatNameAndRaisesItsWindow) {
  auto window = std::make_shared<FakeAccessibilityElement>(FakeAccessibilityElement::Attributes{});
  auto tabs = window->add({{AccessibilityElement::Attribute::role, "AXTabGroup"}});
  tabs->add(tabButton("Inbox"));
  auto wanted = tabs->add(tabButton("Tetris Notes"));
  tree_->windows[11] = window;

  EXPECT_TRUE(desktop_.selectPageTab("chromium", "Tetris Notes"));
  EXPECT_EQ(wanted->log, std::vector<std::string>{"press"});
  EXPECT_EQ(windows_->requests(), std::vector<std::string>{"raise chromium: Inbox - Chromium"});
  EXPECT_FALSE(desktop_.selectPageTab("chromium", "No Such Tab"));
  EXPECT_FALSE(desktop_.selectPageTab("org.example.Notes", "Tetris Notes"));
}

// A browser busy switching answers the press after the bus gave up on it; its window's title
// then tells that the tab is in front.
TEST_F(DesktopTabWindowsTest, anUnansweredPressCountsWhenTheWindowShowsTheTab) {
  auto window = std::make_shared<FakeAccessibilityElement>(FakeAccessibilityElement::Attributes{});
  auto tabs = window->add({{AccessibilityElement::Attribute::role, "AXTabGroup"}});
  auto wanted = tabs->add(tabButton("Tetris Notes"));
  wanted->pressWorks = false;
  wanted->raiseWorks = false;
  tree_->windows[11] = window;

  EXPECT_FALSE(desktop_.selectPageTab("chromium", "Tetris Notes"));
  EXPECT_EQ(pauses_, 20);  // one second of looks
  EXPECT_TRUE(windows_->requests().empty());

  windows_->setWindows({{.id = 11, .applicationId = "chromium", .title = "Tetris Notes - Chromium"}});
  windows_->setWindowTitles("chromium", {"Tetris Notes - Chromium"});
  EXPECT_TRUE(desktop_.selectPageTab("chromium", "Tetris Notes"));
  EXPECT_EQ(windows_->requests(),
            std::vector<std::string>{"raise chromium: Tetris Notes - Chromium"});
}

}  // namespace
}  // namespace mivora
