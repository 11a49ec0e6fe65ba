#include "core/browser/HistorySearch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "browser/HistoryDatabases.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BrowserHistory::HistoryReadLimits;
using BrowserHistory::search;
using testenv::FixtureVisit;
using testenv::HistoryWriter;

const Date kNoon = dateFromSecondsSince1970(1700000000);  // 2023-11-14 22:13:20 UTC
const DateInterval kDay = {kNoon - 12h, kNoon + 12h};

class HistorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "history-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    limits_.opened = [this](const fs::path&, bool) { ++opens_; };
  }
  void TearDown() override { fs::remove_all(folder_); }

  BrowserProfile chromium(const std::string& file, const std::vector<FixtureVisit>& visits,
                          const std::string& profileName = "Default") {
    testenv::writeHistory(folder_ / file, HistoryWriter::Kind::chromium, visits);
    return {"Chromium", profileName, folder_ / file, BrowserProfile::Format::chromium};
  }
  BrowserProfile firefox(const std::string& file, const std::vector<FixtureVisit>& visits) {
    testenv::writeHistory(folder_ / file, HistoryWriter::Kind::firefox, visits);
    return {"Firefox", "a1.default", folder_ / file, BrowserProfile::Format::firefox};
  }

  BrowserHistoryResult find(const std::vector<BrowserProfile>& profiles,
                            const std::vector<std::string>& terms, DateInterval range = kDay) {
    return search(profiles, range, terms, IndexPolicy::defaultPolicy(), {}, limits_);
  }

  static std::vector<std::string> titles(const BrowserHistoryResult& result) {
    std::vector<std::string> titles;
    for (const BrowserVisit& visit : result.visits) titles.push_back(visit.title);
    return titles;
  }

  fs::path folder_;
  int opens_ = 0;
  HistoryReadLimits limits_;
};

TEST_F(HistorySearchTest, theRangeIncludesItsStartAndExcludesItsEndInBothFormats) {
  const std::vector<FixtureVisit> visits = {
      {"https://example.org/before", "before", kNoon - 1us},
      {"https://example.org/start", "start", kNoon},
      {"https://example.org/inside", "inside", kNoon + 30min},
      {"https://example.org/end", "end", kNoon + 1h},
  };
  for (const BrowserProfile& profile : {chromium("History", visits), firefox("places.sqlite", visits)}) {
    const auto result = find({profile}, {}, {kNoon, kNoon + 1h});
    EXPECT_EQ(titles(result), (std::vector<std::string>{"inside", "start"})) << profile.name;
    ASSERT_EQ(result.visits.size(), 2U);
    EXPECT_EQ(result.visits[1].date, kNoon) << profile.name;
    EXPECT_TRUE(result.notices.empty());
  }
}

TEST_F(HistorySearchTest, aFirefoxTimeOfZeroIsTheStartOf1970) {
  BrowserHistory::HistoryReadLimits limits;
  const fs::path file = folder_ / "zero.sqlite";
  fs::create_directories(folder_);
  {
    SQLiteDatabase database(file.string());
    HistoryWriter::create(database, HistoryWriter::Kind::firefox);
    HistoryWriter(database, HistoryWriter::Kind::firefox)
        .addStored("https://example.org/", "epoch", /*storedTime=*/0);
  }
  const BrowserProfile profile = {"Firefox", "p", file, BrowserProfile::Format::firefox};
  const auto result = find({profile}, {"epoch"}, {Date{}, Date{} + 1h});
  ASSERT_EQ(result.visits.size(), 1U);
  EXPECT_EQ(result.visits[0].date, Date{});
}

TEST_F(HistorySearchTest, termsAreCutCountedAndMatchedAsPlainText) {
  const std::string sixtyFour(64, 'q');
  const BrowserProfile profile = chromium(
      "History",
      {{"https://example.org/a", "Quarterly Report draft", kNoon},
       {"https://example.org/b", "quarterlyreport", kNoon + 1s},
       {"https://example.org/c", "Sale: 50% off_now 'quoted' \"double\"", kNoon + 2s},
       {"https://example.org/d", "Sale 50 percent off now", kNoon + 3s},
       {"https://example.org/" + sixtyFour, "long", kNoon + 4s},
       {"https://EXAMPLE.org/upper", "", kNoon + 5s}});
  struct Case {
    std::string name;
    std::vector<std::string> terms;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {"everyTermMustOccur", {"quarterly", "report"}, {"quarterlyreport", "Quarterly Report draft"}},
      {"aTermOfSpacesIsNotEmpty", {"quarterly", " "}, {"Quarterly Report draft"}},
      {"emptyTermsAreIgnored", {"", "draft", ""}, {"Quarterly Report draft"}},
      {"onlyTheFirstEightTerms",
       {"q", "u", "a", "r", "t", "e", "l", "y", "absent", "missing"},
       {"quarterlyreport", "Quarterly Report draft"}},
      {"aLongTermIsCutTo64", {sixtyFour + std::string(36, 'z')}, {"long"}},
      {"percentIsPlain", {"%"}, {"Sale: 50% off_now 'quoted' \"double\""}},
      {"underscoreIsPlain", {"_"}, {"Sale: 50% off_now 'quoted' \"double\""}},
      {"quotesArePlain", {"'quoted' \"double\""}, {"Sale: 50% off_now 'quoted' \"double\""}},
      {"injectionFindsNothing", {"x' OR '1'='1"}, {}},
      {"theAddressMatchesCaseInsensitively", {"example.org/upper"}, {""}},
  };
  for (const Case& c : cases) {
    const auto result = find({profile}, c.terms);
    EXPECT_EQ(titles(result), c.titles) << c.name;
    EXPECT_TRUE(result.notices.empty()) << c.name;
  }
}

TEST_F(HistorySearchTest, onlySafeWebAddressesBecomeVisits) {
  const std::vector<FixtureVisit> visits = {
      {std::nullopt, "null address", kNoon},
      {"https://example.org/" + std::string(4980, 'a'), "5000 bytes", kNoon + 1s},
      {"javascript:alert(1)", "script", kNoon + 2s},
      {"file:///etc/passwd", "file", kNoon + 3s},
      {"ftp://example.org/f", "ftp", kNoon + 4s},
      {"https://ana:secret@example.org/", "password", kNoon + 5s},
      {"HTTPS://Example.org/Kept", std::nullopt, kNoon + 6s},
  };
  for (const BrowserProfile& profile : {chromium("History", visits), firefox("places.sqlite", visits)}) {
    const auto result = find({profile}, {});
    ASSERT_EQ(result.visits.size(), 1U) << profile.name;
    EXPECT_EQ(result.visits[0].url, "HTTPS://Example.org/Kept");
    EXPECT_EQ(result.visits[0].title, "");
    EXPECT_EQ(result.visits[0].candidate().title(), "HTTPS://Example.org/Kept");
  }
}

TEST_F(HistorySearchTest, aWideRangeWithoutTermsOpensNothing) {
  const BrowserProfile profile = chromium("History", {{"https://example.org/", "page", kNoon}});
  const DateInterval eightDays = {kNoon - 192h, kNoon + 1h};

  const auto termless = find({profile}, {"", ""}, eightDays);
  EXPECT_TRUE(termless.visits.empty());
  EXPECT_EQ(termless.notices, (std::vector<std::string>{"Narrow browser history to seven days or less"}));
  EXPECT_EQ(opens_, 0);

  EXPECT_EQ(find({profile}, {"page"}, eightDays).visits.size(), 1U);
  EXPECT_EQ(opens_, 1);
}

TEST_F(HistorySearchTest, theTwoHundredVisitNoticeCountsKeptRows) {
  const auto visitsOf = [](int count, bool oneUnsafe) {
    std::vector<FixtureVisit> visits;
    for (int i = 0; i < count; ++i) {
      const bool unsafe = oneUnsafe && i == 0;
      visits.push_back({unsafe ? "file:///x" : "https://example.org/" + std::to_string(i), "t",
                        kNoon + std::chrono::seconds(i)});
    }
    return visits;
  };
  struct Case {
    std::string name;
    int rows;
    bool oneUnsafe;
    std::size_t kept;
    bool notice;
  };
  for (const Case& c : std::vector<Case>{{"exactly200", 200, false, 200, true},
                                         {"only199", 199, false, 199, false},
                                         {"200WithOneUnsafe", 200, true, 199, false}}) {
    const auto result = BrowserHistory::readProfile(chromium(c.name, visitsOf(c.rows, c.oneUnsafe)),
                                                    kDay, {}, /*retry=*/false, {}, limits_);
    EXPECT_EQ(result.visits.size(), c.kept) << c.name;
    EXPECT_EQ(result.notices.size(), c.notice ? 1U : 0U) << c.name;
  }
  const BrowserProfile limited = chromium("limited", visitsOf(200, false));
  EXPECT_EQ(BrowserHistory::readProfile(limited, kDay, {}, false, {}, limits_).notices,
            (std::vector<std::string>{"Chromium reached the 200-visit limit; narrow the date"}));
  // A search shows a profile's notices only when it found nothing.
  EXPECT_TRUE(find({limited}, {}).notices.empty());
}

TEST_F(HistorySearchTest, profilesMergeNewestFirstAndTheOldestBeyond200AreDropped) {
  const auto visits = [](const std::string& title, int count, Date newest) {
    std::vector<FixtureVisit> list;
    for (int i = 0; i < count; ++i) {
      list.push_back({"https://example.org/" + title + std::to_string(i), title,
                      newest - std::chrono::minutes(i)});
    }
    return list;
  };
  const auto result = find({chromium("old", visits("old", 150, kNoon - 3h), "Old"),
                            chromium("new", visits("new", 150, kNoon), "New"),
                            chromium("tie", {{"https://example.org/tie", "tie", kNoon}}, "Tie")},
                           {});
  ASSERT_EQ(result.visits.size(), 200U);
  EXPECT_EQ(result.visits[0].title, "new");  // equal dates keep profile order
  EXPECT_EQ(result.visits[1].title, "tie");
  EXPECT_EQ(std::count_if(result.visits.begin(), result.visits.end(),
                          [](const BrowserVisit& v) { return v.title == "old"; }),
            49);
  EXPECT_TRUE(result.notices.empty());
}

TEST_F(HistorySearchTest, unreadableProfilesBecomeNoticesOnlyWhenNothingWasFound) {
  fs::create_directories(folder_ / "folder/History");
  std::ofstream(folder_ / "random") << "\x13\x37 these bytes are no database at all \xff\xfe";
  const BrowserProfile missing = {"Chrome", "Default", folder_ / "missing/History",
                                  BrowserProfile::Format::chromium};
  BrowserProfile alsoMissing = missing;
  alsoMissing.profileName = "Profile 1";
  const BrowserProfile asFolder = {"Edge", "Default", folder_ / "folder/History",
                                   BrowserProfile::Format::chromium};
  const BrowserProfile random = {"Brave", "Default", folder_ / "random",
                                 BrowserProfile::Format::chromium};
  const BrowserProfile wrongSchema = {"Firefox", "x", folder_ / "chromium-as-firefox",
                                      BrowserProfile::Format::firefox};
  chromium("chromium-as-firefox", {{"https://example.org/", "page", kNoon}});

  const auto failed = find({missing, alsoMissing, asFolder, random, wrongSchema}, {});
  EXPECT_TRUE(failed.visits.empty());
  EXPECT_EQ(failed.notices, (std::vector<std::string>{
                                "Brave history format unavailable",
                                "Chrome history unavailable; check access in Settings",
                                "Edge history unavailable; check access in Settings",
                                "Firefox history format unavailable"}));

  const auto mixed =
      find({missing, chromium("History", {{"https://example.org/", "page", kNoon}})}, {});
  EXPECT_EQ(mixed.visits.size(), 1U);
  EXPECT_TRUE(mixed.notices.empty());

  EXPECT_EQ(find({}, {"page"}).notices,
            (std::vector<std::string>{"No readable browser profiles found"}));
}

TEST_F(HistorySearchTest, aProfileInAnExcludedFolderIsNotRead) {
  const BrowserProfile profile = chromium("excluded/History", {{"https://example.org/", "page", kNoon}});
  const IndexPolicy policy({(folder_ / "excluded").string()}, {}, IndexPolicy::defaultSensitivePatterns());
  const auto result = search({profile}, kDay, {}, policy, {}, limits_);
  EXPECT_TRUE(result.visits.empty());
  EXPECT_TRUE(result.notices.empty());
  EXPECT_EQ(opens_, 0);
}

TEST_F(HistorySearchTest, cancellingKeepsWhatWasCollectedWithoutANotice) {
  const BrowserProfile first = chromium("first", {{"https://example.org/1", "one", kNoon}});
  const BrowserProfile second = chromium("second", {{"https://example.org/2", "two", kNoon}});
  const BrowserProfile missing = {"Chrome", "Default", folder_ / "missing",
                                  BrowserProfile::Format::chromium};
  bool cancelled = true;
  const auto before = search({first, second}, kDay, {}, IndexPolicy::defaultPolicy(),
                             [&] { return cancelled; }, limits_);
  EXPECT_TRUE(before.visits.empty());
  EXPECT_TRUE(before.notices.empty());
  EXPECT_EQ(opens_, 0);

  // Cancelled as the n-th database is opened: that read stops before its first row.
  const auto cancelledAtOpen = [&](int n, const std::vector<BrowserProfile>& profiles) {
    cancelled = false;
    opens_ = 0;
    limits_.opened = [&, n](const fs::path&, bool) { cancelled = ++opens_ == n; };
    return search(profiles, kDay, {}, IndexPolicy::defaultPolicy(), [&] { return cancelled; },
                  limits_);
  };
  const auto keptVisits = cancelledAtOpen(2, {first, second});
  EXPECT_EQ(titles(keptVisits), (std::vector<std::string>{"one"}));
  EXPECT_TRUE(keptVisits.notices.empty());

  const auto keptNotices = cancelledAtOpen(1, {missing, first, second});
  EXPECT_TRUE(keptNotices.visits.empty());
  EXPECT_EQ(keptNotices.notices,
            (std::vector<std::string>{"Chrome history unavailable; check access in Settings"}));
  EXPECT_EQ(opens_, 1);
}

TEST_F(HistorySearchTest, aVisitBecomesAResultNamedByItsSourceTimeAndAddress) {
  const BrowserProfile profile =
      chromium("History", {{"https://example.org/q3", "Q3 report", kNoon}}, "Work");
  const auto result = find({profile}, {"q3"});
  ASSERT_EQ(result.visits.size(), 1U);
  const SearchCandidate candidate = result.visits[0].candidate();
  EXPECT_EQ(candidate.id(), "visit::Chromium::Work::1700000000.0::https://example.org/q3");
  EXPECT_EQ(candidate.type(), SearchCandidateType::webPage);
  EXPECT_EQ(candidate.title(), "Q3 report");
  EXPECT_TRUE(candidate.subtitle()->starts_with("Chromium · Work · visited "));
  EXPECT_EQ(candidate.sourceUrl(), "https://example.org/q3");
  EXPECT_EQ(candidate.lastOpenedAt(), kNoon);
  EXPECT_DOUBLE_EQ(candidate.localScore(), 0.8);
  EXPECT_EQ(candidate.metadataValue("why"), "browser-visit");
  EXPECT_EQ(candidate.metadataValue("localContextOnly"), "true");
  EXPECT_EQ(candidate.metadataValue("browserProfile"), "Work");

  BrowserVisit fractional = result.visits[0];
  fractional.date = kNoon + 250ms;
  fractional.profile.reset();
  EXPECT_EQ(fractional.candidate().id(), "visit::Chromium::::1700000000.25::https://example.org/q3");
  EXPECT_EQ(fractional.sourceLabel(), "Chromium");
}

// The histories Chromium and Firefox ESR wrote themselves when they visited three pages of a
// local server a second or two apart (tests/browser/real-browsers.sh made them).
TEST_F(HistorySearchTest, theHistoriesRealBrowsersWroteAreReadWithBrowserAndTime) {
  const fs::path fixtures = fs::path(MIVORA_TEST_FIXTURES) / "browser";
  fs::copy_file(fixtures / "History", folder_ / "History");
  fs::copy_file(fixtures / "places.sqlite", folder_ / "places.sqlite");
  const std::vector<BrowserProfile> profiles = {
      {"Chromium", "Default", folder_ / "History", BrowserProfile::Format::chromium},
      {"Firefox", "rb7x2k9q.default-esr", folder_ / "places.sqlite",
       BrowserProfile::Format::firefox}};
  const DateInterval ever = {dateFromSecondsSince1970(0), std::chrono::system_clock::now()};
  const std::string site = "http://127.0.0.1:8765/";

  std::vector<Date> firstVisits;
  for (const BrowserProfile& profile : profiles) {
    SCOPED_TRACE(profile.name);
    const auto result = find({profile}, {"127.0.0.1"}, ever);
    EXPECT_EQ(titles(result), (std::vector<std::string>{"Release Checklist", "Onboarding Flow Notes",
                                                       "Quarterly Report Draft"}));
    ASSERT_EQ(result.visits.size(), 3U);
    EXPECT_EQ(result.visits[0].url, site + "c.html");
    EXPECT_EQ(result.visits[2].url, site + "a.html");
    for (const BrowserVisit& visit : result.visits) EXPECT_EQ(visit.browser, profile.name);
    // Each page moved on to the next about a second and a half after it loaded.
    EXPECT_GT(result.visits[0].date - result.visits[2].date, 2s);
    EXPECT_LT(result.visits[0].date - result.visits[2].date, 10s);
    firstVisits.push_back(result.visits[2].date);

    EXPECT_EQ(titles(find({profile}, {"onboarding"}, ever)),
              (std::vector<std::string>{"Onboarding Flow Notes"}));
  }
  // Both browsers ran side by side: the two time counts agree to within seconds.
  ASSERT_EQ(firstVisits.size(), 2U);
  EXPECT_LT(std::chrono::abs(firstVisits[0] - firstVisits[1]), 60s);
}

}  // namespace
}  // namespace mivora
