#include "core/sources/ClipboardTextKind.h"

#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"

namespace mivora {
namespace {

struct KindRow {
  const char* name;
  std::string content;
  std::string words;
};

class ClipboardTextKindWords : public testing::TestWithParam<KindRow> {};

TEST_P(ClipboardTextKindWords, nameTheKindsTheCopyHolds) {
  EXPECT_EQ(ClipboardTextKind::words(GetParam().content), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    ClipboardTextKind, ClipboardTextKindWords,
    testing::Values(
        KindRow{"webAddress", "https://example.org/a?b=1", "link url web address website"},
        KindRow{"linkInASentence", "see www.example.org for more", "link url web address website"},
        KindRow{"emailAddress", "  maria.lopez@example.com\n", "email address"},
        KindRow{"phoneNumber", "+49 30 1234 5678", "phone number telephone"},
        KindRow{"phoneWithParentheses", "(555) 123-4567", "phone number telephone"},
        KindRow{"dateIsNoPhoneNumber", "2026-03-02", ""},
        KindRow{"decimalNumber", "1874.25", "number"},
        KindRow{"groupedAmount", "€1,250,000", "number"},
        KindRow{"streetAddress", "221B Baker Street, London NW1 6XE", "postal address street"},
        KindRow{"streetFirstAddress", "Hauptstraße 5, 10115 Berlin", "postal address street"},
        KindRow{"absolutePath", "/usr/share/fonts/truetype", "path folder file"},
        KindRow{"homePathWithSpace", "~/My Documents/notes.txt", "path folder file"},
        KindRow{"shellCommand", "git log --oneline", "code command snippet"},
        KindRow{"codeLine", "int main() {\n  return 0;\n}", "code command snippet"},
        KindRow{"plainText", "Remember to water the plants", ""},
        KindRow{"wordAlone", "ls", ""}),
    rowName);

TEST(ClipboardTextKind, aLongCopyIsReadOnlyAtItsOpening) {
  const std::string longText = "https://example.org " + std::string(200'000, 'a');
  EXPECT_EQ(ClipboardTextKind::words(longText), "link url web address website");
}

}  // namespace
}  // namespace mivora
