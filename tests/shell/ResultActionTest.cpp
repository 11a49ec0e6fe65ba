#include "core/model/ResultAction.h"

#include <gtest/gtest.h>

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;

TEST(ResultActionTest, anActionIsKnownByItsKindsText) {
  const Url safari = Url::fromFilePath("/usr/share/applications/safari.desktop");
  const Url archive = Url::fromFilePath("/home/ana/Archive");
  struct Row {
    ResultAction::Kind kind;
    std::string id;
  };
  const std::vector<Row> rows = {
      {Case::open, "open"},
      {Case::copyPath, "copyPath"},
      {Case::openSourcePage, "openSourcePage"},
      {Case::hideApp, "hideApp"},
      {ResultAction::Kind::openWithApp(safari),
       "openWithApp(file:///usr/share/applications/safari.desktop)"},
      {ResultAction::Kind::moveToFolder(archive), "moveToFolder(file:///home/ana/Archive)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ResultAction(row.kind, "Title", "doc").id(), row.id);
  }
}

TEST(ResultActionTest, optionalPartsDefaultToPlainAndMayChangeLater) {
  ResultAction action(Case::trash, "Move to Trash", "trash");
  EXPECT_EQ(action.hint, std::nullopt);
  EXPECT_FALSE(action.isDestructive);
  EXPECT_FALSE(action.opensSubmenu);
  action.hint = "\u2318\u232B";
  action.isDestructive = true;
  EXPECT_EQ(action, ResultAction(Case::trash, "Move to Trash", "trash", "\u2318\u232B",
                                 /*destructive=*/true));
}

TEST(ResultActionTest, equalityComparesEveryFieldAndTheKindsUrl) {
  const ResultAction base(Case::openWithMenu, "Open With\u2026", "arrow.up.right.square",
                          "\u2325\u21B5", false, /*submenu=*/true);
  EXPECT_EQ(base, base);
  EXPECT_NE(base, ResultAction(Case::openWithMenu, "Open With", "arrow.up.right.square",
                               "\u2325\u21B5", false, true));
  EXPECT_NE(base, ResultAction(Case::openWithMenu, "Open With\u2026", "arrow.up.right.square",
                               "\u2325\u21B5", false, /*submenu=*/false));
  // Same kind, same id, different title: equal ids, unequal actions.
  const ResultAction renamed(Case::openWithMenu, "Other", "arrow.up.right.square");
  EXPECT_EQ(renamed.id(), base.id());

  const Url first = Url::fromFilePath("/home/ana/A");
  const Url second = Url::fromFilePath("/home/ana/B");
  EXPECT_EQ(ResultAction::Kind::moveToFolder(first), ResultAction::Kind::moveToFolder(first));
  EXPECT_NE(ResultAction::Kind::moveToFolder(first), ResultAction::Kind::moveToFolder(second));
  EXPECT_NE(ResultAction::Kind::moveToFolder(first), ResultAction::Kind::openWithApp(first));
}

TEST(ResultActionTest, kindCasesReadAsTheirNames) {
  EXPECT_EQ(toString(Case::openWithApp), "openWithApp");
  EXPECT_EQ(toString(Case::airDrop), "airDrop");
  EXPECT_EQ(enumFromString<Case>("undoLast"), Case::undoLast);
  EXPECT_EQ(allCases<Case>().size(), 19u);
}

}  // namespace
}  // namespace mivora
