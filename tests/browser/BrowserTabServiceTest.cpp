#include "core/browser/BrowserTabService.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <map>

#include "browser/HistoryDatabases.h"
#include "browser/SessionFiles.h"
#include "core/model/MetadataKey.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using testenv::HistoryWriter;
using namespace std::chrono_literals;

const Date kStart = dateFromSecondsSince1970(1'800'000'000);

void touch(const fs::path& file, Date written) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(written));
}

std::string firefoxSession(const std::string& url, const std::string& title) {
  return testenv::mozLz4(R"({"windows": [{"tabs": [{"entries": [{"url": ")" + url +
                         R"(", "title": ")" + title + R"("}], "index": 1}]}]})");
}

// A home with Chromium's Default profile and two Firefox profiles, their session files
// written at the given moments.
class TabHome {
 public:
  TabHome() {
    std::string pattern = (fs::path(std::getenv("HOME")) / "tabs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    homes_ = {root_ / "home", root_ / "home/.config"};
  }
  ~TabHome() { fs::remove_all(root_); }

  void addChromium(Date written) {
    const auto profile = homes_.configHome / "chromium/Default";
    testenv::writeHistory(profile / "History", HistoryWriter::Kind::chromium,
                          {{"http://127.0.0.1:8765/a.html", "Quarterly report", kStart - 24h}});
    testenv::SnssWriter log;
    log.tabInWindow(7, 1).tabIndex(1, 0).navigation(1, 0, "http://127.0.0.1:8765/a.html", u"");
    log.tabInWindow(7, 2).tabIndex(2, 1).navigation(2, 0, "https://example.org/", u"Example");
    const auto file = profile / "Sessions/Session_13400000000000000";
    testenv::writeBytes(file, log.bytes());
    touch(file, written);
  }
  void addFirefox(const fs::path& folder, const std::string& url, Date written) {
    const auto profile = homes_.home / folder;
    testenv::writeHistory(profile / "places.sqlite", HistoryWriter::Kind::firefox, {});
    const auto file = profile / "sessionstore-backups/recovery.jsonlz4";
    testenv::writeBytes(file, firefoxSession(url, "Page at " + url));
    touch(file, written);
  }
  const BrowserHomes& homes() const { return homes_; }

 private:
  fs::path root_;
  BrowserHomes homes_;
};

// The service over the home, with browsers "running" since the given moments (pid = index).
struct ServiceRig {
  explicit ServiceRig(const TabHome& home, std::map<std::string, Date> started)
      : clock(std::make_shared<ManualClock>(kStart + 60s)), started(std::move(started)) {
    BrowserTabService::Services services{
        .clock = clock,
        .runningBrowsers =
            [this] {
              ++listings;
              std::vector<RunningBrowser> running;
              pid_t pid = 0;
              for (const auto& [id, date] : this->started) running.push_back({id, ++pid});
              return running;
            },
        .processStart =
            [this](pid_t pid) -> std::optional<Date> {
              auto entry = this->started.begin();
              std::advance(entry, pid - 1);
              return entry->second;
            },
        .mayReadTabs = [](const SupportedBrowser&) { return true; },
        .enabled = [this] { return enabled; },
        .homes = [&home] { return home.homes(); },
        .runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
    };
    service = std::make_unique<BrowserTabService>(std::move(services));
  }
  void runJobs() {
    auto pending = std::move(jobs);
    jobs.clear();
    for (auto& job : pending) job();
  }

  std::shared_ptr<ManualClock> clock;
  std::map<std::string, Date> started;
  int listings = 0;
  bool enabled = true;
  std::vector<std::function<void()>> jobs;
  std::unique_ptr<BrowserTabService> service;
};

std::vector<std::string> ids(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> list;
  for (const auto& candidate : candidates) list.push_back(candidate.id());
  return list;
}

TEST(BrowserTabServiceTest, listsChromiumTabsFromTheSessionFileWithTitlesFromHistory) {
  TabHome home;
  home.addChromium(kStart + 5s);
  ServiceRig rig(home, {{"chromium", kStart}});

  const auto tabs = (*rig.service->fetchTabs());
  ASSERT_EQ(ids(tabs), (std::vector<std::string>{"tab::chromium::7::1", "tab::chromium::7::2"}));
  const auto& first = tabs[0];
  EXPECT_EQ(first.title(), "Quarterly report");
  EXPECT_EQ(first.subtitle(), "Chromium \u00B7 127.0.0.1:8765/a.html");
  EXPECT_EQ(first.type(), SearchCandidateType::window);
  EXPECT_EQ(first.appBundleIdentifier(), "chromium");
  EXPECT_EQ(first.sourceUrl(), "http://127.0.0.1:8765/a.html");
  EXPECT_EQ(first.metadata(), (CandidateMetadata{
                                  {"browserTab", "true"},
                                  {"browserBundleId", "chromium"},
                                  {"browserName", "Chromium"},
                                  {"windowId", "7"},
                                  {"tabIndex", "1"},
                                  {"tabURL", "http://127.0.0.1:8765/a.html"},
                                  {"localSearchText",
                                   "Quarterly report http://127.0.0.1:8765/a.html Chromium"},
                                  {"domain", "127.0.0.1"}}));
  EXPECT_EQ(tabs[1].subtitle(), "Chromium \u00B7 example.org");
}

TEST(BrowserTabServiceTest, aSessionFileOlderThanTheProcessListsNothing) {
  TabHome home;
  home.addChromium(kStart - 5s);
  ServiceRig rig(home, {{"chromium", kStart}});
  EXPECT_TRUE((*rig.service->fetchTabs()).empty());
}

TEST(BrowserTabServiceTest, eachFirefoxFileBelongsToOneFirefoxAndTheFilterKeepsBoth) {
  TabHome home;
  home.addFirefox(".mozilla/firefox/a.default-release", "https://a.example/", kStart + 5s);
  home.addFirefox("snap/firefox/common/.mozilla/firefox/b.default", "https://b.example/",
                  kStart + 20s);
  home.addChromium(kStart + 5s);
  ServiceRig rig(home, {{"chromium", kStart}, {"firefox", kStart}, {"firefox-esr", kStart + 10s}});

  const auto firefoxes = (*rig.service->fetchTabs("firefox"));
  EXPECT_EQ(ids(firefoxes),
            (std::vector<std::string>{"tab::firefox::1::1", "tab::firefox-esr::1::1"}));
  EXPECT_EQ(firefoxes[0].title(), "Page at https://a.example/");
  EXPECT_EQ(firefoxes[1].subtitle(), "Firefox ESR \u00B7 b.example");
  EXPECT_EQ((*rig.service->fetchTabs("")).size(), 4u);
  EXPECT_EQ(ids((*rig.service->fetchTabs("Chromium"))).size(), 2u);
}

TEST(BrowserTabServiceTest, servesTheCacheForTwoSecondsThenRenewsItBehindForThirty) {
  TabHome home;
  home.addChromium(kStart + 5s);
  ServiceRig rig(home, {{"chromium", kStart}});

  EXPECT_EQ((*rig.service->fetchTabs()).size(), 2u);
  rig.clock->advance(1s);
  EXPECT_EQ((*rig.service->fetchTabs()).size(), 2u);
  EXPECT_EQ(rig.listings, 1);

  rig.clock->advance(9s);
  EXPECT_EQ((*rig.service->fetchTabs()).size(), 2u);  // at once, from the cache
  EXPECT_EQ((*rig.service->fetchTabs()).size(), 2u);
  EXPECT_EQ(rig.jobs.size(), 1u);                   // one listing behind, not two
  rig.service->prefetch();
  EXPECT_EQ(rig.jobs.size(), 1u);
  rig.runJobs();
  EXPECT_EQ(rig.listings, 2);

  rig.clock->advance(31s);
  EXPECT_EQ((*rig.service->fetchTabs()).size(), 2u);   // waited for a listing
  EXPECT_EQ(rig.listings, 3);
  EXPECT_TRUE(rig.jobs.empty());
}

TEST(BrowserTabServiceTest, noRunningBrowserStoresAnEmptyListAndTheSwitchOffGivesNothing) {
  TabHome home;
  ServiceRig rig(home, {});
  EXPECT_TRUE((*rig.service->fetchTabs()).empty());
  rig.clock->advance(1s);
  EXPECT_TRUE((*rig.service->fetchTabs()).empty());
  EXPECT_EQ(rig.listings, 1);

  rig.enabled = false;
  rig.clock->advance(60s);
  EXPECT_TRUE((*rig.service->fetchTabs()).empty());
  rig.service->prefetch();
  EXPECT_EQ(rig.listings, 1);
  EXPECT_TRUE(rig.jobs.empty());
}

// The activity recorder reads the page in front from the tabs whatever the switch says.
TEST(BrowserTabServiceTest, theRecorderReadsTheTabsWithTheSwitchOff) {
  TabHome home;
  home.addChromium(kStart + 5s);
  ServiceRig rig(home, {{"chromium", kStart}});
  rig.enabled = false;
  EXPECT_TRUE((*rig.service->fetchTabs()).empty());
  EXPECT_EQ(ids(*rig.service->tabsForRecording()),
            (std::vector<std::string>{"tab::chromium::7::1", "tab::chromium::7::2"}));
}

TEST(BrowserTabServiceTest, prefetchStartsOneListingUnlessTheCacheIsFresh) {
  TabHome home;
  ServiceRig rig(home, {});
  rig.service->prefetch();
  rig.service->prefetch();
  ASSERT_EQ(rig.jobs.size(), 1u);
  rig.runJobs();
  rig.service->prefetch();
  EXPECT_TRUE(rig.jobs.empty());
}

TEST(BrowserTabTest, showsTheTitleOrAddressAndTheShortAddress) {
  struct Row {
    std::string title, url, shownTitle, subtitle;
  };
  const std::vector<Row> rows = {
      {"Docs", "https://a.example/x", "Docs", "Chromium \u00B7 a.example/x"},
      {" ", "https://user@a.example:8080/p?q=1#f", "https://user@a.example:8080/p?q=1#f",
       "Chromium \u00B7 a.example:8080/p"},
      {"Blank", "about:blank", "Blank", "Chromium \u00B7 about:blank"},
      {"Empty", "", "Empty", "Chromium \u00B7 Tab"},
  };
  for (const auto& row : rows) {
    const BrowserTab tab{"chromium", "Chromium", 1, 1, row.title, row.url};
    const auto candidate = tab.candidate(kStart);
    EXPECT_EQ(candidate.title(), row.shownTitle) << row.url;
    EXPECT_EQ(candidate.subtitle(), row.subtitle) << row.url;
  }
}

}  // namespace
}  // namespace mivora
