#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/AppEntry.h"
#include "core/understanding/analysis/CommonWords.h"

namespace mivora {
namespace {

using ::testing::UnorderedElementsAreArray;

// A small common-word list, so the rows do not depend on the shipped dictionary.
class AppAliases : public ::testing::Test {
 protected:
  void SetUp() override { CommonWords::setShared(CommonWords::fromText("notes\nfiles\nmail\n")); }
  void TearDown() override { CommonWords::setShared(std::nullopt); }
};

struct AliasRow {
  const char* name;
  std::string appName;
  std::optional<std::string> bundleID;
  std::vector<std::string> extraAliases;
  std::vector<std::string> aliases;
};

class AppAliasRows : public AppAliases, public ::testing::WithParamInterface<AliasRow> {};

TEST_P(AppAliasRows, comeFromNameIdentifierAndExtrasLongestFirst) {
  const AliasRow& row = GetParam();
  const AppEntry entry =
      AppEntry::make(row.appName, row.bundleID, "/apps/x.desktop", false, row.extraAliases);
  EXPECT_THAT(entry.aliases, UnorderedElementsAreArray(row.aliases));
  for (std::size_t i = 1; i < entry.aliases.size(); ++i) {
    EXPECT_GE(text::graphemeCount(entry.aliases[i - 1]), text::graphemeCount(entry.aliases[i]))
        << "longest first";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AppEntry, AppAliasRows,
    ::testing::Values(
        AliasRow{"threeWordsWithEditionNumber", "Sky Note Editor 2", "net.acme.SkyNote", {},
                 {"sky note editor", "skynoteeditor", "note editor", "sn editor", "sky note",
                  "sneditor", "skynote"}},
        AliasRow{"camelCaseWordWithRepeatedIdentifier", "PixelPad", "com.acme.pixelpad", {},
                 {"pixel pad", "pixelpad"}},
        AliasRow{"twoWordsGiveTheSecond", "Mail Pilot", std::nullopt, {},
                 {"mail pilot", "mailpilot", "pilot"}},
        AliasRow{"identifierEndingInCommonWord", "Sky Pad", "com.acme.notes", {},
                 {"sky pad", "skypad", "pad"}},
        AliasRow{"identifierComponentTooShort", "Sky Pad", "com.acme.sp", {},
                 {"sky pad", "skypad", "pad"}},
        AliasRow{"identifierComponentWithDigits", "Sky Pad", "com.acme.pad2", {},
                 {"sky pad", "skypad", "pad"}},
        AliasRow{"identifierWithoutDotsIsItsOwnComponent", "Web Surfer", "firefox", {},
                 {"web surfer", "websurfer", "surfer", "firefox"}},
        AliasRow{"numbersOnlyNameKeepsOnlyExtras", "2024 -1", "com.acme.Organizer", {"Planner"},
                 {"planner"}},
        AliasRow{"singleLetterNameIsTooShort", "R", std::nullopt, {}, {}},
        AliasRow{"extrasAreLowerCasedAndDeduplicated", "Files", "org.gnome.Files",
                 {"Dateien", "FILES"}, {"dateien", "files"}}),
    rowName);

struct CamelRow {
  const char* name;
  std::string text;
  std::optional<std::string> split;
};

class CamelSplitRows : public ::testing::TestWithParam<CamelRow> {};

TEST_P(CamelSplitRows, breaksBeforeUpperCaseAfterLowerCase) {
  EXPECT_EQ(AppEntry::splitCamel(GetParam().text), GetParam().split);
}

INSTANTIATE_TEST_SUITE_P(
    AppEntry, CamelSplitRows,
    ::testing::Values(CamelRow{"twoHumps", "PixelPad", "pixel pad"},
                      CamelRow{"lowerCaseStart", "eBooks", "e books"},
                      CamelRow{"acronymThenWord", "XMLPad", std::nullopt},
                      CamelRow{"allLowerCase", "pixelpad", std::nullopt},
                      CamelRow{"accentedLetters", "ÉcoleNumérique", "école numérique"}),
    rowName);

TEST_F(AppAliases, equalEntriesHashEqual) {
  const auto first = AppEntry::make("Mail Pilot", "com.acme.MailPilot", "/apps/p.desktop", true);
  const auto second = AppEntry::make("Mail Pilot", "com.acme.MailPilot", "/apps/p.desktop", true);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::hash<AppEntry>{}(first), std::hash<AppEntry>{}(second));
}

}  // namespace
}  // namespace mivora
