#include "core/model/KeyHint.h"

#include <gtest/gtest.h>

namespace mivora {
namespace {

// The global hot key is grabbed with Super for ⌘, Alt for ⌥ and Ctrl for ⌃; its text names
// those keys, in the stored order.
TEST(KeyHintTest, hotkeyTextNamesTheKeysTheGrabTakes) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"⌥ Space", "Alt+Space"},
      {"⌘ Space", "Super+Space"},
      {"⌃ Space", "Ctrl+Space"},
      {"⌃⌥⇧⌘ K", "Ctrl+Alt+Shift+Super+K"},
      {"⇧ ⌥ Space", "Shift+Alt+Space"},  // modifiers spaced apart, as the picker stores them
      {"⌘ ⌥ Space", "Super+Alt+Space"},
      {"⌘K", "Super+K"},
      {"⌥ ↵", "Alt+Enter"},
      {"⌃ ⌫", "Ctrl+Backspace"},
      {"⇧ ⎋", "Shift+Esc"},
      {"F5", "F5"},  // nothing to translate
      {"", ""},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(KeyHint::hotkeyText(row.stored), row.shown) << row.stored;
  }
}

}  // namespace
}  // namespace mivora
