// Browsers installed as Flatpak or Snap packages keep their profiles under the home folder and
// run under their package's desktop-file id; they are read like the packaged ones.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/browser/BrowserProfiles.h"
#include "core/browser/FrequentSites.h"
#include "core/browser/SessionTabListing.h"
#include "platform/linux/LinuxPermissionBackend.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

struct SandboxedLayout {
  const char* profilesFolder;  // under the home folder
  const char* runsAs;          // the package's desktop-file id
  const char* browserId;       // the supported browser it is
  const char* historyName;     // the browser's name on its history profiles
};

const SandboxedLayout kLayouts[] = {
    {".var/app/org.mozilla.firefox/.mozilla/firefox", "org.mozilla.firefox", "firefox",
     "Firefox"},
    {"snap/firefox/common/.mozilla/firefox", "firefox_firefox", "firefox", "Firefox"},
    // Not sandboxed: the Debian package makes a new profile under the configuration folder.
    {".config/mozilla/firefox", "firefox-esr", "firefox-esr", "Firefox"},
    {".var/app/org.chromium.Chromium/config/chromium", "org.chromium.Chromium", "chromium",
     "Chromium"},
    {"snap/chromium/common/chromium", "chromium_chromium", "chromium", "Chromium"},
    {".var/app/com.google.Chrome/config/google-chrome", "com.google.Chrome", "google-chrome",
     "Chrome"},
    {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", "com.brave.Browser",
     "brave-browser", "Brave"},
    {".var/app/com.microsoft.Edge/config/microsoft-edge", "com.microsoft.Edge", "microsoft-edge",
     "Edge"},
    {".var/app/com.vivaldi.Vivaldi/config/vivaldi", "com.vivaldi.Vivaldi", "vivaldi-stable",
     "Vivaldi"},
};

void PrintTo(const SandboxedLayout& layout, std::ostream* out) { *out << layout.runsAs; }

void copyFixture(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(MIVORA_TEST_FIXTURES) / "browser" / name, to);
}

// A home holding only the sandboxed package's profile, with the history and session files
// that Chromium and Firefox ESR wrote (Chromium's tabs a.html and b.html, Firefox's c.html and
// d.html, all three pages in the history).
class SandboxedBrowser : public ::testing::TestWithParam<SandboxedLayout> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "sandboxed-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    homes_ = {root_ / "home", root_ / "home/.config"};
    fs::create_directories(homes_.configHome);
    const fs::path profiles = homes_.home / GetParam().profilesFolder;
    if (browser().family == SupportedBrowser::Family::firefox) {
      profile_ = profiles / "x1y2z3.default-release";
      copyFixture("places.sqlite", profile_ / "places.sqlite");
      copyFixture("recovery.jsonlz4", profile_ / "sessionstore-backups/recovery.jsonlz4");
    } else {
      profile_ = profiles / "Default";
      copyFixture("History", profile_ / "History");
      copyFixture("Session", profile_ / "Sessions/Session_13400000000000000");
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  const SupportedBrowser& browser() const { return *supportedBrowserWithId(GetParam().browserId); }
  LinuxPermissionBackend backend(std::vector<InstalledApplication> running) const {
    return LinuxPermissionBackend({.homeFolder = [this] { return homes_.home; },
                                   .configFolder = [this] { return homes_.configHome; },
                                   .runningApplications = [running] { return running; }});
  }

  fs::path root_;
  fs::path profile_;
  BrowserHomes homes_;
};

TEST_P(SandboxedBrowser, itsHistoryIsFound) {
  const auto found = BrowserHistory::profiles(homes_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, GetParam().historyName);
  EXPECT_EQ(found[0].database.parent_path(), profile_);

  std::set<std::string> titles;
  for (const auto& site : BrowserHistory::frequentSites(found, 10)) titles.insert(site.title);
  EXPECT_EQ(titles, (std::set<std::string>{"Quarterly Report Draft", "Onboarding Flow Notes",
                                           "Release Checklist"}));
}

TEST_P(SandboxedBrowser, itsOpenTabsAreListed) {
  const auto tabs = listSessionTabs({{&browser(), std::nullopt}}, homes_,
                                    std::chrono::steady_clock::now() + std::chrono::hours(1));
  std::vector<std::string> urls;
  for (const auto& tab : tabs) {
    EXPECT_EQ(tab.browserId, GetParam().browserId);
    urls.push_back(tab.url);
  }
  const bool firefox = browser().family == SupportedBrowser::Family::firefox;
  const std::string page = "http://127.0.0.1:8765/";
  EXPECT_EQ(urls, (std::vector<std::string>{page + (firefox ? "c.html" : "a.html"),
                                            page + (firefox ? "d.html" : "b.html")}));
}

TEST_P(SandboxedBrowser, runsUnderItsPackagesIdAndMayBeRead) {
  // A name no row has, so that only the package's id can tell which browser it is.
  auto running = backend({{.id = "org.gnome.Nautilus", .name = "Files"},
                          {.id = GetParam().runsAs, .name = "Web Browser"}});
  EXPECT_EQ(running.runningBrowsers(), std::vector<std::string>{GetParam().browserId});
  EXPECT_TRUE(running.mayAutomate(GetParam().browserId, /*mayAskUser=*/false));
  EXPECT_EQ(supportedBrowserFor(GetParam().runsAs, ""), &browser());
}

INSTANTIATE_TEST_SUITE_P(Packages, SandboxedBrowser, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) {
                           std::string name = info.param.runsAs;
                           std::ranges::replace_if(
                               name, [](char c) { return c == '.' || c == '_' || c == '-'; }, '_');
                           return name;
                         });

}  // namespace
}  // namespace mivora
