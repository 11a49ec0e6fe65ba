#include "core/browser/BrowserProfiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace mivora {
namespace {

namespace fs = std::filesystem;
using BrowserHistory::profiles;

// A fresh fake home inside the test's isolated home.
class BrowserProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "profiles-XXXXXX").string();
    homes_ = {mkdtemp(pattern.data()), {}};
    homes_.configHome = homes_.home / ".config";
  }
  void TearDown() override { fs::remove_all(homes_.home); }

  static void touch(const fs::path& file, const std::string& content = "") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
  }
  fs::path config(const std::string& relative) const { return homes_.configHome / relative; }

  std::vector<std::string> profileNames(const std::optional<std::string>& browser = {}) const {
    std::vector<std::string> names;
    for (const BrowserProfile& profile : profiles(homes_, browser)) {
      names.push_back(profile.name + "/" + profile.profileName.value_or("-"));
    }
    return names;
  }

  BrowserHomes homes_;
};

TEST_F(BrowserProfilesTest, chromeProfilesComeInPathOrderWithTheirLocalStateNames) {
  const std::string longName(100, 'n');
  touch(config("google-chrome/Local State"),
        R"({"profile":{"info_cache":{"Default":{"name":"Work"},"Profile 1":{"name":")" +
            longName + R"("},"Profile 2":{"name":""},"Profile 10":{"name":7}}}})");
  for (const char* folder : {"Default", "Profile 1", "Profile 2", "Profile 10", "System Profile",
                             "Guest Profile"}) {
    touch(config(std::string("google-chrome/") + folder + "/History"));
  }
  touch(config("google-chrome/History"));

  const auto found = profiles(homes_);
  const std::vector<std::string> expected = {"Chrome/Work", "Chrome/Work",
                                             "Chrome/" + std::string(80, 'n'), "Chrome/Profile 10",
                                             "Chrome/Profile 2"};
  EXPECT_EQ(profileNames(), expected);
  ASSERT_EQ(found.size(), 5U);
  EXPECT_EQ(found[0].database, config("google-chrome/History"));
  EXPECT_EQ(found[1].database, config("google-chrome/Default/History"));
  EXPECT_EQ(found[3].database, config("google-chrome/Profile 10/History"));
  EXPECT_EQ(found[3].format, BrowserProfile::Format::chromium);
}

TEST_F(BrowserProfilesTest, aBadOrOversizedLocalStateLosesOnlyTheNames) {
  touch(config("chromium/Local State"), "\x01\x02{not json");
  touch(config("chromium/Default/History"));
  touch(config("vivaldi/Local State"),
        R"({"profile":{"info_cache":{"Default":{"name":"Work"}}}})" + std::string(1 << 20, ' '));
  touch(config("vivaldi/Default/History"));
  EXPECT_EQ(profileNames(), (std::vector<std::string>{"Chromium/Default", "Vivaldi/Default"}));
}

TEST_F(BrowserProfilesTest, theBrowserTextSelectsTheBrowsersItNames) {
  for (const char* folder : {"google-chrome", "microsoft-edge", "BraveSoftware/Brave-Browser",
                             "chromium", "vivaldi", "opera"}) {
    touch(config(std::string(folder) + "/Default/History"));
  }
  touch(homes_.home / ".mozilla/firefox/a1.default/places.sqlite");

  struct Case {
    std::optional<std::string> browser;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"Google Chrome", {"Chrome"}},   {"chrome", {"Chrome"}},
      {"Chromium", {"Chromium"}},      {"Microsoft Edge", {"Edge"}},
      {"Brave Browser", {"Brave"}},    {"Opera GX", {"Opera"}},
      {"Vivaldi", {"Vivaldi"}},        {"Firefox ESR", {"Firefox"}},
      {"Netscape", {}},                {"Safari", {}},
      {std::nullopt, {"Chrome", "Edge", "Brave", "Chromium", "Vivaldi", "Opera", "Firefox"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const BrowserProfile& profile : profiles(homes_, c.browser)) names.push_back(profile.name);
    EXPECT_EQ(names, c.names) << c.browser.value_or("(all)");
    EXPECT_EQ(BrowserHistory::matchingProfiles(profiles(homes_), c.browser).size(),
              c.names.size())
        << c.browser.value_or("(all)");
  }
}

TEST_F(BrowserProfilesTest, firefoxCountsOnlyFoldersHoldingAHistory) {
  const fs::path folder = homes_.home / ".mozilla/firefox";
  touch(folder / ".hidden");
  touch(folder / "installs.ini");
  touch(folder / "profiles.ini");
  fs::create_directories(folder / "Crash Reports");
  fs::create_directories(folder / "Pending Pings");
  for (const char* name : {"e5.five", "a1.default-release", "b2.work", "c3.old", "d4.test"}) {
    touch(folder / name / "places.sqlite");
  }
  touch(homes_.home / "snap/firefox/common/.mozilla/firefox/z9.snap/places.sqlite");

  EXPECT_EQ(profileNames("Firefox"),
            (std::vector<std::string>{"Firefox/a1.default-release", "Firefox/b2.work",
                                      "Firefox/c3.old", "Firefox/d4.test", "Firefox/z9.snap"}));
  EXPECT_EQ(profiles(homes_).front().format, BrowserProfile::Format::firefox);
}

TEST_F(BrowserProfilesTest, firefoxReadsTheProfilesItsIniKeepsElsewhere) {
  const fs::path folder = homes_.home / ".mozilla/firefox";
  const fs::path elsewhere = homes_.home / "Work/ff-profile";
  touch(folder / "a1.default-release/places.sqlite");
  touch(elsewhere / "places.sqlite");
  touch(homes_.home / "Gone/places-less/.keep");
  touch(folder / "profiles.ini",
        "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\nPath=a1.default-release\r\n"
        "[Profile1]\nName=work\nIsRelative=0\nPath=" + elsewhere.string() + "\n"
        "[Profile2]\nName=again\nIsRelative=0\nPath=" + (folder / "a1.default-release").string() +
        "\n[Profile3]\nName=gone\nIsRelative=0\nPath=" + (homes_.home / "Gone/places-less").string() +
        "\n[Profile4]\nName=odd\nIsRelative=0\nPath=relative/path\n");

  EXPECT_EQ(profileNames("Firefox"),
            (std::vector<std::string>{"Firefox/a1.default-release", "Firefox/ff-profile"}));
}

TEST_F(BrowserProfilesTest, moreThanSixteenDatabasesGiveTheFirstSixteen) {
  touch(config("google-chrome/Default/History"));
  for (int n = 1; n <= 20; ++n) {
    touch(config("google-chrome/Profile " + std::to_string(n) + "/History"));
  }
  touch(homes_.home / ".mozilla/firefox/a1.default/places.sqlite");

  const auto found = profiles(homes_);
  ASSERT_EQ(found.size(), BrowserHistory::kProfileLimit);
  EXPECT_EQ(found.back().name, "Chrome");
  // Default, Profile 1, Profile 10 … 19, Profile 2, Profile 20, Profile 3, Profile 4.
  EXPECT_EQ(found.back().profileName, "Profile 4");
}

TEST_F(BrowserProfilesTest, aHomeWithoutBrowsersHasNoProfiles) {
  EXPECT_TRUE(profiles(homes_).empty());
  EXPECT_TRUE(profiles({homes_.home / "missing", homes_.home / "missing"}).empty());
}

}  // namespace
}  // namespace mivora
