#include "core/runtime/VisibleControls.h"

#include <gtest/gtest.h>

#include <string>

namespace mivora {
namespace {

TEST(VisibleControlsTest, controlCharactersGetAVisibleStandIn) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "report.pdf", "report.pdf"},
      {"newline", "line\nbreak.txt", "line⏎break.txt"},
      {"carriageReturn", "a\rb", "a⏎b"},
      {"tab", "a\tb", "a␉b"},
      {"escape", "a\x1b[31mb", "a␛[31mb"},
      {"bell", "\x07", "␇"},
      {"nul", std::string("a\0b", 3), "a␀b"},
      {"delete", "a\x7f", "a␡"},
      {"c1Control", "a\xC2\x85z", "a\uFFFDz"},
      {"latinLettersStay", "café ñ ¡", "café ñ ¡"},
      {"emojiStays", "🎉\n", "🎉⏎"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(text::withVisibleControls(row.text), row.shown) << row.name;
  }
}

}  // namespace
}  // namespace mivora
