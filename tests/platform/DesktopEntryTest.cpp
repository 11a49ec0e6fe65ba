#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NamedRows.h"
#include "platform/linux/DesktopEntry.h"

namespace mivora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(DesktopEntry, readsTheMainGroupOnly) {
  const auto entry = DesktopEntry::parse(
      "# a comment\r\n"
      "[Desktop Entry]\r\n"
      "Type = Application\r\n"
      "Name=Web\\sSurfer\\\\2\r\n"
      "Name[de]=Netzsurfer\r\n"
      "NoDisplay=false\r\n"
      "MimeType=text/html;x-scheme-handler/https;\r\n"
      "not a key line\r\n"
      "\r\n"
      "[Desktop Action private]\r\n"
      "Name=Private Window\r\n"
      "Hidden=true\r\n",
      "de_DE.UTF-8");
  EXPECT_EQ(entry, (DesktopEntry{.type = "Application",
                                 .name = "Web Surfer\\2",
                                 .localizedName = "Netzsurfer",
                                 .noDisplay = false,
                                 .hidden = false,
                                 .mimeTypes = {"text/html", "x-scheme-handler/https"}}));
}

TEST(DesktopEntry, readsBothSpellingsOfTrue) {
  const auto entry = DesktopEntry::parse("[Desktop Entry]\nHidden=true\nNoDisplay=1\n", "");
  EXPECT_TRUE(entry.hidden);
  EXPECT_TRUE(entry.noDisplay);
}

struct LocaleRow {
  const char* name;
  std::string locale;
  std::vector<std::string> keys;
};

class LocaleKeyRows : public ::testing::TestWithParam<LocaleRow> {};

TEST_P(LocaleKeyRows, goFromMostToLeastSpecific) {
  EXPECT_THAT(DesktopEntry::localeKeys(GetParam().locale), ElementsAreArray(GetParam().keys));
}

INSTANTIATE_TEST_SUITE_P(
    DesktopEntry, LocaleKeyRows,
    ::testing::Values(
        LocaleRow{"countryEncodingModifier", "de_DE.UTF-8@euro",
                  {"de_DE@euro", "de_DE", "de@euro", "de"}},
        LocaleRow{"countryAndEncoding", "pt_BR.UTF-8", {"pt_BR", "pt"}},
        LocaleRow{"languageOnly", "fr", {"fr"}},
        LocaleRow{"languageAndModifier", "sr@latin", {"sr@latin", "sr"}},
        LocaleRow{"posixLocale", "POSIX", {}},
        LocaleRow{"cLocale", "C", {}},
        LocaleRow{"cLocaleWithEncoding", "C.UTF-8", {}},
        LocaleRow{"unset", "", {}}),
    rowName);

TEST(DesktopEntry, localisedNamePrefersTheCountry) {
  const std::string text = "[Desktop Entry]\nName=Color\nName[en]=Colour\nName[en_US]=Color!\n";
  EXPECT_EQ(DesktopEntry::parse(text, "en_US.UTF-8").localizedName, "Color!");
  EXPECT_EQ(DesktopEntry::parse(text, "en_GB.UTF-8").localizedName, "Colour");
  EXPECT_EQ(DesktopEntry::parse(text, "fr_FR.UTF-8").localizedName, std::nullopt);
}

}  // namespace
}  // namespace mivora
