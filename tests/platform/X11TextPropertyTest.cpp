#include <gtest/gtest.h>

#include <string>

#include "platform/linux/X11TextProperty.h"

// Titles as X programs store them: STRING in Latin-1, COMPOUND_TEXT with UTF-8 runs (the bytes
// xmessage writes for "id_rsa — Viewer").
namespace mivora {
namespace {

struct CompoundCase {
  std::string bytes;
  std::string text;
};

TEST(X11TextProperty, compoundTextKeepsLatin1AndUtf8RunsAndLeavesOutOtherSets) {
  const CompoundCase cases[] = {
      {"id_rsa \x1b%G\xe2\x80\x94\x1b%@ Viewer", "id_rsa \u2014 Viewer"},
      {"caf\xe9", "caf\u00e9"},
      {"a\x1b$(B\x30\x21\x1b(Bb", "ab"},
      {"\x1b-Bx\xe9y\x1b-A\xe9", "xy\u00e9"},
      {"cut \x1b%G\xe2\x80", "cut \xe2\x80"},
      {"\x1b", ""},
  };
  for (const CompoundCase& example : cases) {
    EXPECT_EQ(x11text::compoundTextToUtf8(example.bytes), example.text) << example.text;
  }
  EXPECT_EQ(x11text::latin1ToUtf8("caf\xe9"), "caf\u00e9");
}

}  // namespace
}  // namespace mivora
