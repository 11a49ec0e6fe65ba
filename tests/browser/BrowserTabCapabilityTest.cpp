#include "core/browser/BrowserTabCapability.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "browser/HistoryDatabases.h"
#include "core/browser/BrowserTab.h"
#include "core/browser/VisitedSites.h"
#include "core/browser/WebAddress.h"
#include "core/model/MetadataKey.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using testenv::HistoryWriter;
using namespace std::chrono_literals;

TEST(BrowserTabCapabilityTest, matchScoreCreditsWholeJoinedAndNearTerms) {
  struct Row {
    std::vector<std::string> terms;
    std::string title, url;
    double score;
  };
  const std::vector<Row> rows = {
      {{"github"}, "GitHub", "", 1.0},
      {{"git", "hub"}, "Home", "https://github.com/x", 1.0},
      {{"reciept"}, "Your receipt", "", 0.96},
      {{"alpha", "beta", "gamma", "delta"}, "alpha beta gamma", "", 0.9},
      {{"alpha", "beta", "gamma", "reciept"}, "alpha beta receipt", "", 0.89},
      {{"alpha", "omega"}, "alpha", "", 0.8},
      {{"example.org"}, "", "https://example.org/a", 1.0},
      {{"omega"}, "alpha", "", 0.0},
      {{}, "alpha", "", 0.0},
  };
  for (const auto& row : rows) {
    EXPECT_NEAR(BrowserTabCapability::matchScore(row.terms, row.title, row.url), row.score, 1e-9)
        << row.title;
  }
}

struct CapabilityRig {
  CapabilityRig() {
    capability = std::make_unique<BrowserTabCapability>(BrowserTabCapability::Services{
        .tabs = [this](const std::optional<std::string>& browser) {
          asked.push_back(browser.value_or("<all>"));
          return tabs;
        },
        .visitedAddress = [this](const std::vector<std::string>&,
                                 const std::optional<std::string>&) { return visited; },
        .windowsEnabled = [this] { return windowsEnabled; },
        .installed = [this] { return installed; },
    });
    for (const auto& browser : supportedBrowsers()) {
      const std::string id(browser.desktopId);
      installed.push_back({.id = id,
                           .path = fs::path("/usr/share/applications") / (id + ".desktop"),
                           .name = id == "chromium" ? "Chromium Web Browser" : id});
    }
  }
  std::vector<SearchCandidate> ask(std::vector<std::string> keywords, SearchAction action,
                                   CapabilitySlots slots = {},
                                   std::optional<DateInterval> range = std::nullopt) {
    const SearchIntent intent(
        {.timeRange = range, .keywords = std::move(keywords), .action = action});
    return capability->fetchCandidates("", intent, slots, SearchContext{}, {});
  }

  std::vector<SearchCandidate> tabs = {
      BrowserTab{"chromium", "Chromium", 1, 1, "Quarterly report", "https://docs.example/q3"}
          .candidate(Date{}),
      BrowserTab{"firefox", "Firefox", 1, 1, "Weekly notes", "https://notes.example/"}
          .candidate(Date{})};
  std::optional<std::string> visited;
  std::vector<InstalledApplication> installed;
  bool windowsEnabled = true;
  std::vector<std::string> asked;
  std::unique_ptr<BrowserTabCapability> capability;
};

TEST(BrowserTabCapabilityTest, showsOnlyStronglyMatchingTabsBestFirst) {
  CapabilityRig rig;
  const auto rows = rig.ask({"quarterly", "report"}, SearchAction::switchFocus);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id(), "tab::chromium::1::1");
  EXPECT_DOUBLE_EQ(rows[0].localScore(), 1.0);
  EXPECT_EQ(rig.ask({}, SearchAction::search).size(), 2u);  // no terms: every tab as listed
}

TEST(BrowserTabCapabilityTest, offersToOpenAnAddressInTheNamedBrowser) {
  CapabilityRig rig;
  const auto rows = rig.ask({"example.org"}, SearchAction::search, {{"app", "firefox esr"}});
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(rig.asked, (std::vector<std::string>{"Firefox ESR"}));
  EXPECT_EQ(row.id(), "action_open_tab::Firefox ESR::example.org");
  EXPECT_EQ(row.title(), "Open Example.Org in Firefox ESR");
  EXPECT_EQ(row.subtitle(), "https://example.org \u00B7 New Tab");
  EXPECT_EQ(row.type(), SearchCandidateType::webPage);
  EXPECT_EQ(row.appBundleIdentifier(), "firefox-esr");
  EXPECT_EQ(row.sourceUrl(), "https://example.org");
  EXPECT_EQ(row.metadata(),
            (CandidateMetadata{{"openWithAppName", "Firefox ESR"},
                               {"targetUrl", "https://example.org"},
                               {"browserTabAction", "openNewTab"},
                               {"openWithAppPath", "/usr/share/applications/firefox-esr.desktop"}}));
}

TEST(BrowserTabCapabilityTest, aBrowserInstalledOnlyAsAFlatpakOpensTheAddressThroughItsEntry) {
  CapabilityRig rig;
  const fs::path entry = "/var/lib/flatpak/exports/share/applications/org.mozilla.firefox.desktop";
  rig.installed = {{.id = "org.mozilla.firefox", .path = entry, .name = "Firefox"}};
  const auto rows = rig.ask({"example.org"}, SearchAction::search, {{"app", "firefox"}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].appBundleIdentifier(), "firefox");
  EXPECT_EQ(rows[0].metadataValue("openWithAppPath"), entry.string());
}

TEST(BrowserTabCapabilityTest, anAddressSplitIntoWordsIsOpenedAsTyped) {
  CapabilityRig rig;
  for (const auto& [typed, keywords, address] :
       std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
           {"open example.org in firefox esr", {"example", "org"}, "https://example.org"},
           {"open localhost:3000, in firefox esr", {"localhost", "3000"}, "https://localhost:3000"},
           {"open example org in firefox esr", {"example", "org"}, "?q=example%20org"}}) {
    const SearchIntent intent(
        {.keywords = keywords, .action = SearchAction::open, .rawQuery = typed});
    const auto rows = rig.capability->fetchCandidates(typed, intent, {{"app", "Firefox ESR"}},
                                                      SearchContext{}, {});
    ASSERT_EQ(rows.size(), 1u) << typed;
    EXPECT_TRUE(rows[0].sourceUrl()->ends_with(address)) << typed << ": " << *rows[0].sourceUrl();
  }
}

TEST(BrowserTabCapabilityTest, aBrowserIsNamedByItsNameIdOrDesktopEntryName) {
  for (const auto& [hint, asked] : std::vector<std::pair<std::string, std::string>>{
           {"Chromium", "Chromium"},
           {"chromium web browser", "Chromium"},  // the name Debian's desktop entry gives it
           {"firefox-esr", "Firefox ESR"},
           {"Firefox", "Firefox"}}) {
    CapabilityRig rig;
    rig.ask({"quarterly", "report"}, SearchAction::switchFocus, {{"app", hint}});
    EXPECT_EQ(rig.asked, (std::vector<std::string>{asked})) << hint;
  }
}

TEST(BrowserTabCapabilityTest, fallsBackToAVisitedPageThenAWebSearchEncodedAsAFormValue) {
  CapabilityRig rig;
  const auto search = rig.ask({"tom", "&", "jerry"}, SearchAction::open);
  ASSERT_EQ(search.size(), 1u);
  EXPECT_TRUE(search[0].sourceUrl()->ends_with("/search?q=tom%20jerry")) << *search[0].sourceUrl();
  EXPECT_EQ(search[0].title(), "Open Tom Jerry in Browser");
  EXPECT_TRUE(webSearchAddress("tom & jerry").ends_with("?q=tom%20%26%20jerry"));

  rig.visited = "https://figma.example/onboarding";
  const auto visited = rig.ask({"figma", "onboarding"}, SearchAction::open, {{"app", "Firefox"}});
  ASSERT_EQ(visited.size(), 1u);
  EXPECT_EQ(visited[0].sourceUrl(), "https://figma.example/onboarding");
}

TEST(BrowserTabCapabilityTest, answersNothingForOtherAppsTimeRangesOrPlainSearches) {
  CapabilityRig rig;
  EXPECT_TRUE(rig.ask({"report"}, SearchAction::open, {{"app", "Files"}}).empty());
  EXPECT_TRUE(rig.ask({"report"}, SearchAction::open, {},
                      DateInterval{Date{}, Date{} + 24h}).empty());
  EXPECT_TRUE(rig.ask({"quarterly", "memo"}, SearchAction::search).empty());  // 0.8: hidden
  rig.windowsEnabled = false;
  EXPECT_TRUE(rig.ask({"quarterly", "report"}, SearchAction::open).empty());
}

// --- visited addresses ---

const Date kNow = dateFromSecondsSince1970(1'800'000'000);

class VisitedSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "visited-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root_); }

  VisitedSites sitesOver(const std::vector<testenv::FixtureVisit>& visits, bool enabled = true) {
    testenv::writeHistory(root_ / "config/chromium/Default/History", HistoryWriter::Kind::chromium,
                          visits);
    return VisitedSites({.clock = std::make_shared<ManualClock>(kNow),
                         .homes = [this] { return BrowserHomes{root_ / "home", root_ / "config"}; },
                         .historyEnabled = [enabled] { return enabled; },
                         .policy = [] { return IndexPolicy::defaultPolicy(); }});
  }

  fs::path root_;
};

TEST_F(VisitedSitesTest, aFrequentSiteIsFoundByItsNameJoinedOrMisspelled) {
  auto sites = sitesOver({{"https://news.example.com/today", "Today", kNow - 1h, 30},
                          {"https://finder.test/search?q=example", "results", kNow - 1h, 90}});
  for (const auto& terms : std::vector<std::vector<std::string>>{
           {"example"}, {"exa", "mple"}, {"exmaple"}}) {
    EXPECT_EQ(sites.visitedAddress(terms, std::nullopt), "https://news.example.com")
        << terms.front();
  }
  EXPECT_EQ(sites.visitedAddress({"www"}, std::nullopt), std::nullopt);
  EXPECT_EQ(sites.visitedAddress({}, std::nullopt), std::nullopt);
}

TEST_F(VisitedSitesTest, aVisitedPageIsChosenButNeverASearchPage) {
  auto sites = sitesOver({{"https://design.example/file/onboarding-flow", "Onboarding", kNow - 48h, 1},
                          {"https://search.example/search?q=onboarding+flow", "Results", kNow - 1h, 1},
                          {"https://find.example/?q=onboarding", "Results", kNow - 1h, 1}});
  EXPECT_EQ(sites.visitedAddress({"onboarding", "flow"}, std::string("Chromium")),
            "https://design.example/file/onboarding-flow");
  EXPECT_EQ(sites.visitedAddress({"onboarding"}, std::string("Firefox")), std::nullopt);
}

TEST_F(VisitedSitesTest, theHistorySwitchOffFindsNothing) {
  auto sites = sitesOver({{"https://news.example.com/", "News", kNow - 1h, 30}}, false);
  EXPECT_EQ(sites.visitedAddress({"example"}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace mivora
