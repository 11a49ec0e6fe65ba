#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/store/ActivityStore.h"
#include "store/ActivityTestSupport.h"

namespace mivora {
namespace {

using activitytest::allSegments;
using activitytest::frame;
using activitytest::kBase;
using activitytest::span;
using storetest::at;
using storetest::freshFolder;
namespace fs = std::filesystem;

std::vector<std::string> appsOf(const std::vector<ActivityFrame>& frames) {
  std::vector<std::string> apps;
  for (const ActivityFrame& f : frames) apps.push_back(f.app);
  return apps;
}

std::vector<std::string> appsOf(const std::vector<ActivitySegment>& segments) {
  std::vector<std::string> apps;
  for (const ActivitySegment& s : segments) apps.push_back(s.app);
  return apps;
}

bool fileContains(const fs::path& file, std::string_view needle) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(needle) != std::string::npos;
}

TEST(ActivityStoreQueries, expressionQuotesEachWordAndPrefixesLongOnes) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool any;
    std::string expression;
  };
  const std::vector<Case> cases = {
      {"all words", {"hello", "ab"}, false, R"("hello"* AND "ab")"},
      {"any word", {"hello", "ab"}, true, R"("hello"* OR "ab")"},
      {"quotes inside a word are removed", {"he\"llo"}, false, R"("hello"*)"},
      {"a word of quotes disappears", {"\"\"", "abc"}, false, R"("abc"*)"},
      {"characters, not bytes, decide the prefix",
       {"éé", "日本語"},
       false,
       R"("éé" AND "日本語"*)"},
      {"no words", {}, false, ""},
      {"only empty words", {"", "\""}, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ActivityStore::expression(c.words, c.any), c.expression) << c.name;
}

TEST(ActivityStoreQueries, segmentsByTimeAndWordsLatestEndFirst) {
  ActivityStore store(std::nullopt);
  store.record(frame(0, "Editor", "quarterly budget", std::nullopt, "/work/ledger"));
  store.record(frame(1000, "Browser", "", "https://docs.example.com/x"));
  store.record(frame(2000, "Terminal", "make install"));
  struct Case {
    const char* name;
    std::optional<DateInterval> interval;
    std::vector<std::string> words;
    int limit;
    std::vector<std::string> apps;
  };
  const std::vector<Case> cases = {
      {"the latest ends, at most the limit", std::nullopt, {}, 2, {"Terminal", "Browser"}},
      {"touching the interval's start counts", span(1000, 1500), {}, 10, {"Browser"}},
      {"touching the interval's end counts", span(-500, 0), {}, 10, {"Editor"}},
      {"words of the summary, stemmed prefixes", std::nullopt, {"budgets"}, 10, {"Editor"}},
      {"project folder name", std::nullopt, {"ledger"}, 10, {"Editor"}},
      {"host", std::nullopt, {"docs", "example"}, 10, {"Browser"}},
      {"every word must match", std::nullopt, {"quarterly", "install"}, 10, {}},
      {"words that make no expression", std::nullopt, {"\""}, 10, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appsOf(store.segments(c.interval, c.words, c.limit)), c.apps) << c.name;
}

TEST(ActivityStoreQueries, framesByWordsTimeAndHostNewestFirst) {
  ActivityStore store(std::nullopt);
  store.record(frame(0, "Root", "alpha", "https://example.com/"));
  store.record(frame(10, "Sub", "beta", "https://www.sub.example.com/"));
  store.record(frame(20, "Bad", "alpha beta", "https://badexample.com/"));
  store.record(frame(30, "Under", "gamma", "https://my_site.org/"));
  store.record(frame(40, "Lookalike", "gamma", "https://a.myxsite.org/"));
  struct Case {
    const char* name;
    std::optional<DateInterval> interval;
    std::vector<std::string> words;
    bool any;
    std::vector<std::string> hosts;
    std::vector<std::string> apps;
  };
  const std::vector<Case> cases = {
      {"a host takes its subdomains, not lookalikes",
       std::nullopt,
       {},
       false,
       {"example.com"},
       {"Sub", "Root"}},
      {"several hosts",
       std::nullopt,
       {},
       false,
       {"badexample.com", "sub.example.com"},
       {"Bad", "Sub"}},
      {"underscore in a host is no wildcard", std::nullopt, {}, false, {"my_site.org"}, {"Under"}},
      {"all words in one frame", std::nullopt, {"alpha", "beta"}, false, {}, {"Bad"}},
      {"any word", std::nullopt, {"alpha", "beta"}, true, {}, {"Bad", "Sub", "Root"}},
      {"both interval ends included", span(10, 30), {}, false, {}, {"Under", "Bad", "Sub"}},
      {"every condition at once",
       span(0, 15),
       {"alpha", "beta"},
       true,
       {"example.com"},
       {"Sub", "Root"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appsOf(store.frames(c.interval, c.words, c.any, c.hosts, 10)), c.apps) << c.name;
}

TEST(ActivityStoreQueries, wordsOfDifferentFramesNeedMatchingAny) {
  ActivityStore store(std::nullopt);
  store.record(frame(0, "Editor", "hello there"));
  store.record(frame(10, "Editor", "ab cd"));
  EXPECT_TRUE(store.frames(std::nullopt, {"hello", "ab"}, false, {}, 10).empty());
  EXPECT_EQ(store.frames(std::nullopt, {"hello", "ab"}, true, {}, 10).size(), 2u);
}

TEST(ActivityStoreQueries, tabsGiveEachURLOnceAsItsNewestSnapshotSawIt) {
  ActivityStore store(std::nullopt);
  store.recordTabs({TabRecord{at(kBase), "Firefox", "Old title", "https://a.org/", false},
                    TabRecord{at(kBase), "Firefox", "Other page", "https://b.org/", false}});
  store.recordTabs({TabRecord{at(kBase + 60), "Chromium", "New title", "https://a.org/", true}});
  store.recordTabs({TabRecord{at(kBase + 500), "Firefox", "Late page", "https://c.org/", false}});

  const auto tabs = store.tabs({span(0, 100)}, {}, 10);
  EXPECT_EQ(tabs, (std::vector<TabRecord>{
                      {at(kBase + 60), "Chromium", "New title", "https://a.org/", true},
                      {at(kBase), "Firefox", "Other page", "https://b.org/", false}}));
  EXPECT_EQ(store.tabs({span(0, 100)}, {}, 1).size(), 1u);
  EXPECT_EQ(store.tabs({span(0, 0), span(400, 600)}, {}, 10).size(), 3u) << "several intervals";
  EXPECT_EQ(store.tabs({span(0, 100)}, {"other"}, 10).size(), 1u);
  EXPECT_TRUE(store.tabs({}, {}, 10).empty());
}

TEST(ActivityStoreQueries, recentDocumentsListEveryFrameThatNamesOne) {
  ActivityStore store(std::nullopt);
  for (int i = 0; i < 3; ++i) {
    ActivityFrame f = frame(i * 10, "TextEdit");
    f.documentPath = "/docs/notes.txt";
    store.record(f);
  }
  ActivityFrame other = frame(100, "Preview_App");
  other.documentPath = "/docs/scan.pdf";
  store.record(other);
  store.record(frame(200, "Browser"));

  EXPECT_EQ(appsOf(store.recentDocuments(std::nullopt, 10)),
            (std::vector<std::string>{"Preview_App", "TextEdit", "TextEdit", "TextEdit"}));
  EXPECT_EQ(appsOf(store.recentDocuments("text", 10)).size(), 3u) << "contains, any case";
  EXPECT_EQ(appsOf(store.recentDocuments("w_A", 10)), std::vector<std::string>{"Preview_App"});
  EXPECT_TRUE(store.recentDocuments("xt_d", 10).empty()) << "no wildcard";
}

TEST(ActivityStoreQueries, removeAppsDeletesFramesAndSegmentsByNameOrBundleInAnyCase) {
  ActivityStore store(std::nullopt);
  ActivityFrame secret = frame(0, "KeyChain Access");
  ActivityFrame bank = frame(10, "Money");
  bank.bundleID = "com.bank.app";
  store.record(secret);
  store.record(bank);
  store.record(frame(20, "Editor"));
  store.record(frame(30, "my_app"));
  store.recordTabs(
      {TabRecord{.time = at(kBase), .title = "KeyChain help", .url = "https://k.org"}});

  store.removeApps({"", "KEYCHAIN", "BANK", "e_i"});  // "e_i" would take "editor" as a wildcard
  EXPECT_EQ(appsOf(store.frames(std::nullopt, {}, false, {}, 10)),
            (std::vector<std::string>{"my_app", "Editor"}));
  EXPECT_EQ(appsOf(allSegments(store)), (std::vector<std::string>{"Editor", "my_app"}));
  EXPECT_EQ(store.tabs({span(0, 0)}, {}, 10).size(), 1u) << "tabs stay";
}

TEST(ActivityStoreQueries, purgeDeletesOlderRowsOfEveryKind) {
  ActivityStore store(std::nullopt);
  store.record(frame(0, "Old"));
  store.record(frame(1000, "New"));
  store.recordTabs({TabRecord{.time = at(kBase), .url = "https://old.org"}});
  store.purge(at(kBase + 500));
  EXPECT_EQ(appsOf(store.frames(std::nullopt, {}, false, {}, 10)), std::vector<std::string>{"New"});
  EXPECT_EQ(appsOf(allSegments(store)), std::vector<std::string>{"New"});
  EXPECT_TRUE(store.tabs({span(-10, 2000)}, {}, 10).empty());
}

TEST(ActivityStoreQueries, clearLeavesNoTraceOfTheTextInTheFileOrItsLog) {
  const fs::path file = freshFolder() / "activity.sqlite";
  const fs::path log = file.string() + "-wal";
  constexpr std::string_view kSecret = "xylqvortexsecret";
  const auto recordSecrets = [&](ActivityStore& store, double from) {
    for (int i = 0; i < 50; ++i) {
      store.record(frame(from + i * 10, "Editor",
                         "line " + std::to_string(i) + " " + std::string(kSecret),
                         "https://example.com/" + std::string(kSecret), std::nullopt,
                         std::string(kSecret) + " title"));
    }
    store.recordTabs({TabRecord{
        .time = at(kBase + from), .title = std::string(kSecret), .url = "https://t.org"}});
  };
  {
    ActivityStore earlierRun(file);
    EXPECT_EQ(earlierRun.frameCount(), 0) << "an empty store counts 0";
    earlierRun.importLegacy({});  // marks the one-time import done
    recordSecrets(earlierRun, 0);
  }
  ActivityStore store(file);
  recordSecrets(store, 1000);
  ASSERT_TRUE(fileContains(file, kSecret)) << "the earlier run's text is in the file";
  ASSERT_TRUE(fileContains(log, kSecret)) << "this run's text is in the log";

  EXPECT_TRUE(store.clear());
  EXPECT_FALSE(fileContains(file, kSecret));
  EXPECT_FALSE(fileContains(log, kSecret));
  EXPECT_EQ(store.frameCount(), 0);
  EXPECT_TRUE(store.segments(std::nullopt, {}, 10).empty());
  EXPECT_TRUE(store.tabs({span(-10, 2000)}, {}, 10).empty());
  EXPECT_EQ(store.importLegacy({frame(0)}), 0) << "the import stays done";

  store.record(frame(3000, "Editor", "after the wipe"));
  EXPECT_EQ(store.frames(std::nullopt, {"wipe"}, false, {}, 10).size(), 1u) << "still works";
}

}  // namespace
}  // namespace mivora
