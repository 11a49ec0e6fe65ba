#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

const Date kStart = dateFromSecondsSince1970(1'700'000'000);

class DataStore : public testing::Test {
 protected:
  std::optional<std::string> copy(std::string_view text, std::size_t maxEntries = 100,
                                  std::optional<std::string> originApp = std::nullopt) {
    return store_.recordClipboard(text, std::move(originApp), std::nullopt, std::nullopt,
                                  maxEntries);
  }
  std::vector<std::string> clipboardContents(std::size_t limit = 1000) {
    std::vector<std::string> contents;
    for (const auto& entry : store_.fetchRecentClipboard(limit)) contents.push_back(entry.content);
    return contents;
  }
  void choose(const std::string& query, std::optional<std::string> candidateId) {
    store_.recordSearch(query, candidateId, "file", 0, std::nullopt);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
  MivoraDataStore store_{/*inMemory=*/true, clock_};
};

// --- clipboard ---

struct BlankTextRow {
  const char* name;
  const char* text;
};

class DataStoreBlankClipboard : public DataStore,
                                public testing::WithParamInterface<BlankTextRow> {};

TEST_P(DataStoreBlankClipboard, isNotRecorded) {
  copy("kept");
  EXPECT_EQ(copy(GetParam().text), std::nullopt);
  EXPECT_THAT(clipboardContents(), ElementsAre("kept"));
}

INSTANTIATE_TEST_SUITE_P(DataStore, DataStoreBlankClipboard,
                         testing::Values(BlankTextRow{"Empty", ""},
                                         BlankTextRow{"Spaces", "   "},
                                         BlankTextRow{"TabsAndLineBreaks", " \n\t\r\n "},
                                         BlankTextRow{"UnicodeSpaces", "\u00a0\u2003"}),
                         rowName);

TEST_F(DataStore, newClipboardIdsAreDistinctUpperCaseRandomUuids) {
  const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const auto id = copy("text " + std::to_string(i));
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(std::regex_match(*id, uuid)) << *id;
    ids.insert(*id);
  }
  EXPECT_EQ(ids.size(), 50u);
}

TEST_F(DataStore, repeatedClipboardTextRefreshesTheTrimmedEntry) {
  const auto first = copy("  hello \n");
  clock_->advance(5s);
  const auto second = copy("hello");
  EXPECT_EQ(second, first);
  const auto entries = store_.fetchRecentClipboard(10);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].content, "hello");
  EXPECT_EQ(entries[0].timestamp, kStart + 5s);
  EXPECT_EQ(entries[0].charCount, 5);
}

TEST_F(DataStore, repeatedClipboardTextReplacesOnlyTheMetadataGiven) {
  store_.recordClipboard("hello", "Notes", "https://example.org", "Draft", 100);
  copy("hello", 100, /*originApp=*/std::nullopt);
  auto entry = store_.fetchRecentClipboard(1).at(0);
  EXPECT_EQ(entry.originApp, "Notes");
  EXPECT_EQ(entry.sourceUrl, "https://example.org");
  EXPECT_EQ(entry.windowTitle, "Draft");

  copy("hello", 100, /*originApp=*/"Terminal");
  entry = store_.fetchRecentClipboard(1).at(0);
  EXPECT_EQ(entry.originApp, "Terminal");
  EXPECT_EQ(entry.windowTitle, "Draft");
}

TEST_F(DataStore, clipboardTextsDifferingInCaseAreTwoEntries) {
  copy("Hello");
  clock_->advance(1s);
  copy("hello");
  EXPECT_THAT(clipboardContents(), ElementsAre("hello", "Hello"));
}

TEST_F(DataStore, emojiWithModifierCountsAsOneCharacter) {
  copy("\U0001F44D\U0001F3FD ab");
  EXPECT_EQ(store_.fetchRecentClipboard(1).at(0).charCount, 4);
}

TEST_F(DataStore, newClipboardTextTrimsTheOldestBeyondMaxEntries) {
  for (int i = 0; i < 100; ++i) {
    copy("text " + std::to_string(i));
    clock_->advance(1s);
  }
  const auto id = copy("newest");
  const auto entries = store_.fetchRecentClipboard(1000);
  ASSERT_EQ(entries.size(), 100u);
  EXPECT_EQ(entries.front().id, id);
  EXPECT_EQ(entries.back().content, "text 1");
}

TEST_F(DataStore, repeatedClipboardTextDoesNotTrimButTheNextNewTextDoes) {
  for (const char* text : {"a", "b", "c", "d", "e"}) {
    copy(text, /*maxEntries=*/10);
    clock_->advance(1s);
  }
  copy("b", /*maxEntries=*/3);
  EXPECT_EQ(clipboardContents().size(), 5u);
  clock_->advance(1s);
  copy("f", /*maxEntries=*/3);
  EXPECT_THAT(clipboardContents(), ElementsAre("f", "b", "e"));
}

TEST_F(DataStore, clipboardTextThatCannotBeKeptReturnsNoId) {
  copy("old");
  EXPECT_EQ(copy("new", /*maxEntries=*/0), std::nullopt);
  EXPECT_TRUE(clipboardContents().empty());
}

struct RecentLimitRow {
  const char* name;
  std::size_t limit;
  std::size_t expectedCount;
};

class DataStoreRecentClipboard : public DataStore,
                                 public testing::WithParamInterface<RecentLimitRow> {};

TEST_P(DataStoreRecentClipboard, returnsAtMostLimitNewestFirst) {
  for (int i = 0; i < 30; ++i) {
    copy("text " + std::to_string(i));
    clock_->advance(1s);
  }
  const auto contents = clipboardContents(GetParam().limit);
  ASSERT_EQ(contents.size(), GetParam().expectedCount);
  for (std::size_t i = 0; i < contents.size(); ++i)
    EXPECT_EQ(contents[i], "text " + std::to_string(29 - i));
}

INSTANTIATE_TEST_SUITE_P(DataStore, DataStoreRecentClipboard,
                         testing::Values(RecentLimitRow{"MoreThanStored", 100, 30},
                                         RecentLimitRow{"FewerThanStored", 5, 5},
                                         RecentLimitRow{"Zero", 0, 0}),
                         rowName);

// Four characters of each copy, cut between code points, and the whole text by id.
TEST_F(DataStore, aCopyIsReadAsItsOpeningOrWholeById) {
  struct Row {
    const char* copied;
    const char* opening;
    bool whole;
  };
  const Row rows[] = {
      {"abc", "abc", true},
      {"abcd", "abcd", true},
      {"abcde", "abcd", false},
      {"éüßä", "éüßä", true},
      {"é✓𝄞ab", "é✓𝄞a", false},
      {"e\u0301e\u0301e", "e\u0301e\u0301", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.copied);
    ASSERT_TRUE(store_.clearClipboardHistory());
    const auto id = copy(row.copied);
    ASSERT_TRUE(id);
    const auto entries = store_.fetchRecentClipboard(10, 4);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].content, row.opening);
    EXPECT_EQ(entries[0].contentIsWhole, row.whole);
    EXPECT_EQ(store_.fetchClipboardContent(*id), row.copied);
    EXPECT_TRUE(store_.fetchRecentClipboard(10).at(0).contentIsWhole);
  }
  EXPECT_EQ(store_.fetchClipboardContent("no such id"), std::nullopt);
}

TEST_F(DataStore, clearingTheClipboardHistoryLeavesOtherRecords) {
  copy("a");
  store_.recordUsage("/a", "file");
  store_.clearClipboardHistory();
  EXPECT_TRUE(clipboardContents().empty());
  EXPECT_EQ(store_.fetchUsageCounts().size(), 1u);
}

// --- usage ---

TEST_F(DataStore, usageCountsOpeningsAndKeepsTheFirstType) {
  store_.recordUsage("/a", "file");
  clock_->advance(1h);
  store_.recordUsage("/a", "folder");
  store_.recordUsage("app::org.gnome.Terminal", "application");

  const auto usage = store_.fetchUsage("/a");
  ASSERT_TRUE(usage.has_value());
  EXPECT_EQ(usage->candidateType, "file");
  EXPECT_EQ(usage->openCount, 2);
  EXPECT_EQ(usage->lastOpenedAt, kStart + 1h);
  EXPECT_EQ(store_.fetchUsage("/never"), std::nullopt);

  const auto counts = store_.fetchUsageCounts();
  EXPECT_EQ(counts, (std::unordered_map<std::string, std::int64_t>{
                        {"/a", 2}, {"app::org.gnome.Terminal", 1}}));
  EXPECT_EQ(store_.fetchUsageLastOpened().at("app::org.gnome.Terminal"), kStart + 1h);
  EXPECT_EQ(store_.fetchAllUsage().at("/a").openCount, 2);

  auto records = store_.fetchUsageRecords();
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.candidateID < b.candidateID; });
  EXPECT_THAT(records,
              ElementsAre(UsageRecord{"/a", "file", 2, kStart + 1h},
                          UsageRecord{"app::org.gnome.Terminal", "application", 1, kStart + 1h}));
}

TEST_F(DataStore, emptyStoreHasNoUsage) {
  EXPECT_TRUE(store_.fetchUsageCounts().empty());
  EXPECT_TRUE(store_.fetchUsageLastOpened().empty());
  EXPECT_TRUE(store_.fetchUsageRecords().empty());
}

// --- search history and remembered choices ---

TEST_F(DataStore, choicesSkipEmptyQueriesAndSearchesWithoutAChoice) {
  choose("budget", "/a");
  clock_->advance(1s);
  choose("", "/b");
  clock_->advance(1s);
  choose("invoice", std::nullopt);
  clock_->advance(1s);
  choose("   ", "/c");
  clock_->advance(1s);
  choose("report", "");

  EXPECT_THAT(store_.fetchChoiceRecords(), ElementsAre(ChoiceRecord{"report", "", kStart + 4s},
                                                       ChoiceRecord{"   ", "/c", kStart + 3s},
                                                       ChoiceRecord{"budget", "/a", kStart}));
  EXPECT_EQ(store_.choiceCount(), 3u);
}

TEST_F(DataStore, choicesComeFromTheNewest5000SearchesOnly) {
  for (int i = 0; i < 6000; ++i) {
    choose("query " + std::to_string(i), "/" + std::to_string(i));
    clock_->advance(1s);
  }
  const auto choices = store_.fetchChoiceRecords();
  ASSERT_EQ(choices.size(), 5000u);
  EXPECT_EQ(choices.front().query, "query 5999");
  EXPECT_EQ(choices.back().query, "query 1000");
}

TEST_F(DataStore, olderChoicesBehind5000SearchesWithoutAChoiceAreNotRead) {
  for (int i = 0; i < 6000; ++i) {
    choose("query", i < 1000 ? std::optional<std::string>("/a") : std::nullopt);
    clock_->advance(1s);
  }
  EXPECT_TRUE(store_.fetchChoiceRecords().empty());
  EXPECT_EQ(store_.choiceCount(), 0u);
}

TEST_F(DataStore, clearingTheSearchHistoryForgetsEveryChoice) {
  choose("budget", "/a");
  EXPECT_EQ(store_.choiceCount(), 1u);
  store_.clearSearchHistory();
  EXPECT_TRUE(store_.fetchChoiceRecords().empty());
  EXPECT_EQ(store_.choiceCount(), 0u);
}

TEST_F(DataStore, queryAffinitiesComeFromRememberedChoicesAtTheCurrentTime) {
  choose("Budget report", "/budget.ods");
  choose("holiday", "/photos");
  EXPECT_NEAR(store_.fetchQueryAffinities("budget  REPORT").at("/budget.ods"), 1 - std::exp(-1.0),
              1e-9);
  EXPECT_FALSE(store_.fetchQueryAffinities("budget report").contains("/photos"));

  clock_->advance(24h * 60);
  EXPECT_NEAR(store_.fetchQueryAffinities("budget report").at("/budget.ods"), 1 - std::exp(-0.5),
              1e-9);
  EXPECT_TRUE(store_.fetchQueryAffinities("").empty());
}

// --- windows ---

TEST_F(DataStore, theSameWindowTwiceInOneCallIsOneRecord) {
  store_.updateWindowObservations(
      {{"Notes", std::nullopt, "Todo"}, {"Notes", std::nullopt, "Todo"}});
  const auto windows = store_.fetchWindowObservations();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].id, "Notes::Todo");
  EXPECT_EQ(windows[0].lastObservedAt, kStart);
}

TEST_F(DataStore, aWindowSeenAgainKeepsWhatWasFirstObserved) {
  store_.updateWindowObservations({{"Notes", "org.gnome.Notes", "Todo"}});
  clock_->advance(1min);
  store_.updateWindowObservations({{"Gnome Notes", "org.gnome.Notes", "Todo"}});
  const auto windows = store_.fetchWindowObservations();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].appName, "Notes");
  EXPECT_EQ(windows[0].lastObservedAt, kStart + 1min);
}

TEST_F(DataStore, windowsAreKeyedByBundleWhenPresentEvenIfEmpty) {
  store_.updateWindowObservations({{"Notes", std::nullopt, "Todo"}});
  clock_->advance(1s);
  store_.updateWindowObservations({{"Notes", "org.gnome.Notes", "Todo"}});
  clock_->advance(1s);
  store_.updateWindowObservations({{"Notes", "", "Todo"}});
  store_.updateWindowObservations({});

  const auto windows = store_.fetchWindowObservations();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].id, "::Todo");
  EXPECT_EQ(windows[0].bundleId, "");
  EXPECT_EQ(windows[1].id, "org.gnome.Notes::Todo");
  EXPECT_EQ(windows[2].id, "Notes::Todo");
  EXPECT_EQ(windows[2].bundleId, std::nullopt);
}

}  // namespace
}  // namespace mivora
