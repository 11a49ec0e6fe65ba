#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "NamedRows.h"
#include "ui/launcher/ActionMenuRow.h"
#include "ui/launcher/ActionsMenuView.h"

namespace mivora {
namespace {

std::vector<ResultAction> actions(int count) {
  std::vector<ResultAction> items;
  for (int index = 0; index < count; ++index) {
    items.emplace_back(ResultAction::Kind::Case::open, "Action " + std::to_string(index), "doc");
  }
  return items;
}

TEST(ActionsMenuViewTest, clickCallsOnSelectAndLeavesTheHighlight) {
  ActionsMenuView menu;
  menu.setMenu("Report.pdf", actions(4), /*selectedIndex=*/0);
  std::vector<int> selected;
  menu.onSelect = [&](int index) { selected.push_back(index); };
  menu.show();

  QTest::mouseClick(menu.row(2), Qt::LeftButton);

  EXPECT_EQ(selected, std::vector<int>{2});
  EXPECT_TRUE(menu.row(0)->isSelected());
  EXPECT_FALSE(menu.row(2)->isSelected());
}

TEST(ActionsMenuViewTest, heightFollowsRowsUpTo268ThenScrolls) {
  ActionsMenuView menu;
  menu.setMenu("Report.pdf", actions(3), 0);
  const int shortList = menu.listHeight();
  EXPECT_LT(shortList, ActionsMenuView::kMaxListHeight);
  EXPECT_EQ(shortList, 3 * ActionMenuRow::idealHeight() + 2 + 10);
  const int shortMenu = menu.height();

  menu.setMenu("Report.pdf", actions(30), 0);
  EXPECT_EQ(menu.listHeight(), ActionsMenuView::kMaxListHeight);
  EXPECT_EQ(menu.height(), shortMenu - shortList + ActionsMenuView::kMaxListHeight);
  EXPECT_EQ(menu.width(), 290);
}

TEST(ActionsMenuViewTest, emptyMenuKeepsOnlyTheListPadding) {
  ActionsMenuView menu;
  menu.setMenu("Nothing", {}, -1);
  EXPECT_EQ(menu.listHeight(), 10);
  EXPECT_EQ(menu.rowCount(), 0u);
}

TEST(ActionsMenuViewTest, movedSelectionScrollsItsRowToTheMiddle) {
  ActionsMenuView menu;
  menu.setMenu("Report.pdf", actions(30), 0);
  menu.show();
  menu.setMenu("Report.pdf", actions(30), 15);

  const QRect list = menu.listGeometry();
  const int rowCentre = menu.row(15)->geometry().center().y();  // in the list's coordinates
  EXPECT_NEAR(rowCentre, list.height() / 2, ActionMenuRow::idealHeight() / 2);
  EXPECT_TRUE(menu.row(15)->isSelected());

  // An index without a row highlights nothing and leaves the list where it was.
  menu.setMenu("Report.pdf", actions(30), 99);
  EXPECT_EQ(menu.row(15)->geometry().center().y(), rowCentre);
  for (std::size_t index = 0; index < menu.rowCount(); ++index) {
    EXPECT_FALSE(menu.row(index)->isSelected());
  }
}

struct TrailingCase {
  const char* name;
  std::optional<std::string> hint;
  bool opensSubmenu;
  QString expected;
};

class TrailingTextTest : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingTextTest, submenuMarkBeatsHint) {
  const TrailingCase& row = GetParam();
  ActionMenuRow menuRow;
  menuRow.setAction(ResultAction(ResultAction::Kind::Case::openWithMenu, "Open With", "doc",
                                 row.hint, /*destructive=*/false, row.opensSubmenu),
                    /*isSelected=*/false);
  EXPECT_EQ(menuRow.trailingText(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TrailingTextTest,
                         ::testing::Values(TrailingCase{"submenu", "↵", true, "›"},
                                           TrailingCase{"hint", "↵", false, "↵"},
                                           TrailingCase{"none", std::nullopt, false, ""}),
                         rowName);

}  // namespace
}  // namespace mivora
