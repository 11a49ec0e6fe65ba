#include <gtest/gtest.h>

#include <QTest>

#include <map>
#include <string>

#include "NamedRows.h"
#include "ui/launcher/CustomSearchField.h"

namespace mivora {
namespace {

// A field whose callbacks count their calls by name.
struct CountingField {
  CountingField() {
    const auto counting = [this](const char* name) { return [this, name] { ++calls[name]; }; };
    field.onEscape = counting("escape");
    field.onSettings = counting("settings");
    field.onReturn = counting("return");
    field.onCommandReturn = counting("commandReturn");
    field.onOptionReturn = counting("optionReturn");
    field.onCommandDelete = counting("commandDelete");
    field.onCommandK = counting("commandK");
    field.onCommandY = counting("commandY");
    field.onCommandZ = [this] {
      ++calls["commandZ"];
      return commandZHandles;
    };
    field.onUpArrow = counting("up");
    field.onDownArrow = counting("down");
    field.onQuickLook = counting("quickLook");
    field.onTextEdited = [this](const std::string& text) { edits.push_back(text); };
    field.show();
    field.setFocus();
  }
  // The one callback called since the last reset, or "" when none was.
  std::string routed() const {
    std::string name;
    for (const auto& [callback, count] : calls) {
      if (count > 0) name += callback;
    }
    return name;
  }

  CustomSearchField field;
  std::map<std::string, int> calls;
  std::vector<std::string> edits;
  bool commandZHandles = true;
};

struct KeyCase {
  const char* name;
  bool navigateFirst;  // Down pressed after typing, before the key
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  std::string routed;        // the callback called, "" when the key reaches the text
  const char* textAfter;     // the field's text after the key ("abc" typed before); null: any
};

constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kMeta = Qt::MetaModifier;
constexpr auto kShift = Qt::ShiftModifier;

class KeyRouting : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRouting, routesTheKeyOrTypesIt) {
  const KeyCase& row = GetParam();
  CountingField f;
  QTest::keyClicks(&f.field, "abc");
  if (row.navigateFirst) QTest::keyClick(&f.field, Qt::Key_Down);
  f.calls.clear();

  QTest::keyClick(&f.field, row.key, row.modifiers);

  EXPECT_EQ(f.routed(), row.routed);
  if (row.textAfter) {
    EXPECT_EQ(f.field.text().toStdString(), row.textAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyRouting,
    ::testing::Values(
        KeyCase{"escape", false, Qt::Key_Escape, kNone, "escape", "abc"},
        KeyCase{"escapeWithModifiers", false, Qt::Key_Escape, kShift | kCtrl, "escape", "abc"},
        KeyCase{"ctrlComma", false, Qt::Key_Comma, kCtrl, "settings", "abc"},
        KeyCase{"plainReturn", false, Qt::Key_Return, kNone, "return", "abc"},
        KeyCase{"keypadEnter", false, Qt::Key_Enter, kNone, "return", "abc"},
        KeyCase{"ctrlReturn", false, Qt::Key_Return, kCtrl, "commandReturn", "abc"},
        KeyCase{"altReturn", false, Qt::Key_Return, kAlt, "optionReturn", "abc"},
        KeyCase{"ctrlAltReturn", false, Qt::Key_Return, kCtrl | kAlt, "commandReturn", "abc"},
        KeyCase{"metaReturn", false, Qt::Key_Return, kMeta, "return", "abc"},
        KeyCase{"ctrlBackspace", false, Qt::Key_Backspace, kCtrl, "commandDelete", "abc"},
        KeyCase{"backspaceDeletes", false, Qt::Key_Backspace, kNone, "", "ab"},
        KeyCase{"ctrlK", false, Qt::Key_K, kCtrl, "commandK", "abc"},
        KeyCase{"ctrlY", false, Qt::Key_Y, kCtrl, "commandY", "abc"},
        KeyCase{"ctrlZHandled", false, Qt::Key_Z, kCtrl, "commandZ", "abc"},
        KeyCase{"ctrlShiftKNotRouted", false, Qt::Key_K, kCtrl | kShift, "", "abc"},
        KeyCase{"ctrlUp", false, Qt::Key_Up, kCtrl, "up", "abc"},
        KeyCase{"shiftDown", false, Qt::Key_Down, kShift, "down", "abc"},
        KeyCase{"shiftSpace", false, Qt::Key_Space, kShift, "quickLook", "abc"},
        KeyCase{"spaceAfterDown", true, Qt::Key_Space, kNone, "quickLook", "abc"},
        KeyCase{"spaceAfterTyping", false, Qt::Key_Space, kNone, "", "abc "},
        KeyCase{"ctrlSpaceWhileNavigating", true, Qt::Key_Space, kCtrl, "", "abc"},
        KeyCase{"altSpaceWhileNavigating", true, Qt::Key_Space, kAlt, "", nullptr}),
    rowName);

TEST(CustomSearchField, unhandledCtrlZFallsThroughToUndo) {
  CountingField f;
  f.commandZHandles = false;
  QTest::keyClicks(&f.field, "abc");
  QTest::keyClick(&f.field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(f.calls["commandZ"], 1);
  EXPECT_NE(f.field.text(), QStringLiteral("abc"));
}

TEST(CustomSearchField, typingAfterNavigatingMakesSpaceTypeAgain) {
  CountingField f;
  QTest::keyClick(&f.field, Qt::Key_Down);
  EXPECT_TRUE(f.field.isNavigatingResults());
  QTest::keyClicks(&f.field, "x");
  EXPECT_FALSE(f.field.isNavigatingResults());
  QTest::keyClick(&f.field, Qt::Key_Space);
  EXPECT_EQ(f.field.text(), QStringLiteral("x "));
  EXPECT_EQ(f.calls["quickLook"], 0);
  EXPECT_EQ(f.edits.back(), "x ");
}

TEST(CustomSearchField, programTextReplacesOnlyWhenItDiffers) {
  CountingField f;
  QTest::keyClicks(&f.field, "hello");
  QTest::keyClick(&f.field, Qt::Key_Down);
  f.field.setCursorPosition(2);

  f.field.showText("hello");
  EXPECT_EQ(f.field.cursorPosition(), 2);

  f.field.showText("");
  EXPECT_EQ(f.field.text(), QString());
  EXPECT_TRUE(f.field.isNavigatingResults()) << "a program change is not a user edit";
  EXPECT_EQ(f.edits.back(), "hello");
}

}  // namespace
}  // namespace mivora
