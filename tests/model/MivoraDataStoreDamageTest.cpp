#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DamagedDatabase.h"
#include "NamedRows.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "platform/Paths.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using testenv::damageTable;
using testenv::fileHolds;

const Date kStart = dateFromSecondsSince1970(1'700'000'000);
constexpr const char* kAsideStem = "records.sqlite.corrupt-20231114T221320Z";
// What `damageTable` wrote over the table's page.
const std::string kGarbagePage(64, '\xA5');

std::optional<std::string> copyText(MivoraDataStore& store, const std::string& text) {
  return store.recordClipboard(text, std::nullopt, std::nullopt, std::nullopt, 100);
}

std::vector<std::string> clipboardTexts(MivoraDataStore& store) {
  std::vector<std::string> texts;
  for (const ClipboardEntry& entry : store.fetchRecentClipboard(100))
    texts.push_back(entry.content);
  return texts;
}

// The records store's failures noted so far, one line each (other tests' background work may
// note failures of its own meanwhile).
std::string noted(const testenv::FailureLines& failures) {
  std::string text;
  for (const std::string& line : failures.lines()) {
    if (line.starts_with("records store: ")) text += line + '\n';
  }
  return text;
}

std::vector<fs::path> setAside(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
      found.push_back(entry.path().filename());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A store file with a clipboard entry, a remembered choice and a usage count, written and
// closed, in a folder of the test's own.
class DataStoreDamage : public testing::Test {
 protected:
  void SetUp() override {
    Clock::setShared(clock_);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = paths::xdgDataHome() / "record-store-damage" / name;
    fs::remove_all(folder_);
    file_ = folder_ / "records.sqlite";
    MivoraDataStore earlier(file_, clock_);
    copyText(earlier, "old clipboard text");
    earlier.recordSearch("budget", "/a", "file", 0, std::nullopt);
    earlier.recordUsage("/a", "file");
    earlier.recordUsage("/a", "file");
  }
  void TearDown() override {
    Clock::setShared(nullptr);
    fs::remove_all(folder_);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
  fs::path folder_;
  fs::path file_;
};

struct DamageRow {
  const char* name;
  const char* table;
  // The first use of the store after opening, which meets the damaged table.
  std::function<void(MivoraDataStore&)> firstUse;
};

class DataStoreDamageFoundLater : public DataStoreDamage,
                                  public testing::WithParamInterface<DamageRow> {};

TEST_P(DataStoreDamageFoundLater, setsTheStoreAsideWithItsLogAndKeepsNewRecordsInAFreshOne) {
  damageTable(file_, GetParam().table);
  const testenv::FailureLines failures;
  MivoraDataStore store(file_, clock_);
  ASSERT_EQ(noted(failures), "") << "the damage must pass the opening checks";

  GetParam().firstUse(store);
  const std::string printed = noted(failures);

  EXPECT_THAT(printed, testing::HasSubstr("database disk image is malformed"));
  const std::string aside = (folder_ / kAsideStem).string();
  EXPECT_THAT(printed, testing::HasSubstr("moved to " + aside));
  EXPECT_THAT(setAside(folder_),
              testing::ElementsAre(kAsideStem, std::string(kAsideStem) + "-shm",
                                   std::string(kAsideStem) + "-wal"));
  EXPECT_TRUE(fileHolds(aside, kGarbagePage)) << "the damaged store is kept aside as it was";

  copyText(store, "new clipboard text");
  store.recordSearch("invoice", "/b", "file", 0, std::nullopt);
  EXPECT_THAT(clipboardTexts(store), testing::Contains("new clipboard text"));
  EXPECT_THAT(clipboardTexts(store), testing::Not(testing::Contains("old clipboard text")));
  EXPECT_EQ(store.choiceCount(), 1u);
  EXPECT_NE(store.fetchUsageCounts()["/a"], 2) << "usage counts start afresh";

  MivoraDataStore nextRun(file_, clock_);
  EXPECT_THAT(clipboardTexts(nextRun), testing::Contains("new clipboard text"));
}

INSTANTIATE_TEST_SUITE_P(
    DataStoreDamage, DataStoreDamageFoundLater,
    testing::Values(
        DamageRow{"ClipboardHistoryRead", "ClipboardEntry",
                  [](MivoraDataStore& store) {
                    EXPECT_TRUE(store.fetchRecentClipboard(10).empty());
                  }},
        // The copy that meets the damage is the first entry of the fresh store.
        DamageRow{"ClipboardCopy", "ClipboardEntry",
                  [](MivoraDataStore& store) {
                    EXPECT_TRUE(copyText(store, "copied as the damage is found").has_value());
                    EXPECT_THAT(clipboardTexts(store),
                                testing::ElementsAre("copied as the damage is found"));
                  }},
        DamageRow{"SearchHistoryRead", "SearchHistory",
                  [](MivoraDataStore& store) { EXPECT_EQ(store.choiceCount(), 0u); }},
        // The opening that meets the damage is the first one counted in the fresh store.
        DamageRow{"UsageCount", "CandidateUsage",
                  [](MivoraDataStore& store) {
                    store.recordUsage("/a", "file");
                    EXPECT_EQ(store.fetchUsageCounts(),
                              (std::unordered_map<std::string, std::int64_t>{{"/a", 1}}));
                  }}),
    rowName);

TEST_F(DataStoreDamage, aFreshStoreDamagedAgainInTheSameRunIsLeftFailing) {
  damageTable(file_, "ClipboardEntry");
  MivoraDataStore store(file_, clock_);
  const testenv::FailureLines failures;
  store.fetchRecentClipboard(10);
  store.recordSearch("after the first damage", "/a", "file", 0, std::nullopt);
  damageTable(file_, "ClipboardEntry");

  const auto copied = copyText(store, "after the second damage");
  const auto listed = store.fetchRecentClipboard(10);
  const std::string printed = noted(failures);

  EXPECT_EQ(copied, std::nullopt);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(setAside(folder_).size(), 3u) << "one set-aside store: the database and its log";
  EXPECT_TRUE(fileHolds(file_, "after the first damage")) << "the fresh store stays in place";
  const auto movedAside = [&printed] {
    std::size_t count = 0;
    for (std::size_t at = printed.find("moved to"); at != std::string::npos;
         at = printed.find("moved to", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(movedAside(), 1u);
}

}  // namespace
}  // namespace mivora
