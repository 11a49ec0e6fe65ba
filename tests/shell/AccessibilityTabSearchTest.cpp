#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/runtime/Text.h"
#include "core/shell/AccessibilityTabSearch.h"
#include "platform/fake/FakeAccessibilityTree.h"

namespace mivora {
namespace {

using FakeElement = mivora::FakeAccessibilityElement;
using mivora::tabButton;
using A = AccessibilityElement::Attribute;

std::shared_ptr<FakeElement> application() {
  return std::make_shared<FakeElement>(FakeElement::Attributes{{A::role, "AXApplication"}});
}

TEST(AccessibilityTabSearchTest, keyJoinsThePresentAttributesInOrder) {
  const FakeElement tab({{A::role, "AXRadioButton"}, {A::identifier, "t7"}, {A::title, "Inbox"},
                         {A::value, "1"}});
  EXPECT_EQ(AccessibilityTabSearch::tabKey(tab), "t7|Inbox|1");
  EXPECT_EQ(AccessibilityTabSearch::tabKey(FakeElement({{A::description, "Mail"}})), "Mail");
}

TEST(AccessibilityTabSearchTest, keyIsCutToItsFirst1024Characters) {
  std::string title;
  for (int i = 0; i < 1100; ++i) title += "e\xCC\x81";  // e + combining acute: one character
  const std::string key = AccessibilityTabSearch::tabKey(FakeElement({{A::title, title}}));
  EXPECT_EQ(text::graphemeCount(key), 1024u);
  EXPECT_EQ(key, title.substr(0, 1024 * 3));
}

TEST(AccessibilityTabSearchTest, findsTheTabInsideATabGroupAndSelectsIt) {
  const auto root = application();
  const auto group = root->add({{A::role, "AXWindow"}})->add({{A::role, "AXTabGroup"}});
  group->add(tabButton("News"));
  const auto mail = group->add(tabButton("Mail"));

  const auto found = AccessibilityTabSearch::find(root, "Mail");
  ASSERT_EQ(found, mail);
  EXPECT_TRUE(AccessibilityTabSearch::select(*found));
  EXPECT_EQ(mail->log, std::vector<std::string>{"press"});
}

TEST(AccessibilityTabSearchTest, aTabThatCannotBePressedIsSelectedFocusedAndRaised) {
  FakeElement tab(tabButton("Mail"));
  tab.pressWorks = false;
  tab.raiseWorks = false;
  EXPECT_FALSE(AccessibilityTabSearch::select(tab));
  EXPECT_EQ(tab.log, (std::vector<std::string>{"press", "value 1", "focus", "raise"}));
}

TEST(AccessibilityTabSearchTest, pageContentIsNeverEntered) {
  for (const std::string role : {"AXScrollArea", "AXWebArea", "MyWebView"}) {
    const auto root = application();
    root->add({{A::role, role}})->add(tabButton("Mail"));
    EXPECT_EQ(AccessibilityTabSearch::find(root, "Mail"), nullptr) << role;
  }
}

TEST(AccessibilityTabSearchTest, anEmptyKeyFindsNothing) {
  const auto root = application();
  root->add({{A::role, "AXRadioButton"}, {A::subrole, "AXTabButton"}});
  EXPECT_EQ(AccessibilityTabSearch::find(root, ""), nullptr);
}

struct BoundCase {
  const char* name;
  int depth;      // of the tab below the application element
  int leavesBefore;  // elements taken before the tab's branch
  bool found;
};

class AccessibilityTabSearchBoundsTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(AccessibilityTabSearchBoundsTest, theWalkStopsAtItsBounds) {
  const BoundCase& row = GetParam();
  const auto root = application();
  for (int i = 0; i < row.leavesBefore; ++i) root->add({{A::role, "AXButton"}});
  auto parent = root;
  for (int level = 1; level < row.depth; ++level) parent = parent->add({{A::role, "AXGroup"}});
  parent->add(tabButton("Mail"));

  EXPECT_EQ(AccessibilityTabSearch::find(root, "Mail") != nullptr, row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AccessibilityTabSearchBoundsTest,
    ::testing::Values(BoundCase{"depth16", 16, 0, true}, BoundCase{"depth17", 17, 0, false},
                      // the application, 1198 leaves, then the tab: the 1200th element
                      BoundCase{"element1200", 1, 1198, true},
                      BoundCase{"element1201", 1, 1199, false}),
    rowName);

}  // namespace
}  // namespace mivora
