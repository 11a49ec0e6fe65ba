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

TEST(DesktopEntry, readsWhatTheProgramIsInTheLocalesBestForm) {
  const auto entry = DesktopEntry::parse(
      "[Desktop Entry]\nName=Scribe\nGenericName=Text Editor\nGenericName[de]=Texteditor\n"
      "Keywords=notes;write;text;\nKeywords[fr]=notes;\nComment=Edit\\stext\n"
      "TryExec=scribe\nOnlyShowIn=GNOME;XFCE;\nNotShowIn=KDE\n",
      "de_DE.UTF-8");
  EXPECT_EQ(entry.genericName, "Texteditor");
  EXPECT_THAT(entry.keywords, ElementsAre("notes", "write", "text"));
  EXPECT_EQ(entry.comment, "Edit text");
  EXPECT_EQ(entry.tryExec, "scribe");
  EXPECT_THAT(entry.onlyShowIn, ElementsAre("GNOME", "XFCE"));
  EXPECT_THAT(entry.notShowIn, ElementsAre("KDE"));
}

TEST(DesktopEntry, keepsAnEscapedSemicolonInAListItemAndDropsAValueThatIsNotText) {
  const auto entry = DesktopEntry::parse(
      "[Desktop Entry]\nName=Caf\xE9\nKeywords=salt\\;pepper;herbs;\nComment=Seasoning\n", "");
  EXPECT_EQ(entry.name, std::nullopt);
  EXPECT_THAT(entry.keywords, ElementsAre("salt;pepper", "herbs"));
  EXPECT_EQ(entry.comment, "Seasoning");
}

struct ShowInRow {
  const char* name;
  std::vector<std::string> onlyShowIn;
  std::vector<std::string> notShowIn;
  const char* currentDesktops;
  bool shown;
};

class ShowInRows : public ::testing::TestWithParam<ShowInRow> {};

TEST_P(ShowInRows, theFirstDesktopNamedDecides) {
  const DesktopEntry entry{.onlyShowIn = GetParam().onlyShowIn,
                           .notShowIn = GetParam().notShowIn};
  EXPECT_EQ(entry.isShownIn(GetParam().currentDesktops), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopEntry, ShowInRows,
    ::testing::Values(ShowInRow{"noListsAnywhere", {}, {}, "", true},
                      ShowInRow{"onlyInOtherDesktops", {"KDE"}, {}, "GNOME", false},
                      ShowInRow{"onlyInThisDesktop", {"KDE"}, {}, "ubuntu:KDE", true},
                      ShowInRow{"onlyInWithoutADesktop", {"KDE"}, {}, "", false},
                      ShowInRow{"notInThisDesktop", {}, {"GNOME"}, "GNOME", false},
                      ShowInRow{"notInAnotherDesktop", {}, {"GNOME"}, "XFCE", true},
                      ShowInRow{"firstNamedWins", {"XFCE"}, {"ubuntu"}, "ubuntu:XFCE", false}),
    rowName);

}  // namespace
}  // namespace mivora
