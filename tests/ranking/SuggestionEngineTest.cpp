#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/ranking/SuggestionEngine.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNow = Date{} + 480'000h;

UsageRecord usage(std::string id, std::string type, std::int64_t opens, Date lastOpened) {
  return {.candidateID = std::move(id),
          .type = std::move(type),
          .openCount = opens,
          .lastOpenedAt = lastOpened};
}

std::vector<std::string> idsOf(const std::vector<UsageRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.candidateID);
  return ids;
}

TEST(SuggestionEngine, recentGivesTheLatestOpeningsOfOneType) {
  std::vector<UsageRecord> records;
  for (int i = 0; i < 20; ++i) {
    records.push_back(usage("/f" + std::to_string(i), "file", 1, kNow - std::chrono::hours(i)));
  }
  records.push_back(usage("Safari", "application", 50, kNow));
  std::reverse(records.begin(), records.end());

  const auto recent = SuggestionEngine::recent(records, "file", 12);
  ASSERT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent.front().candidateID, "/f0");
  EXPECT_EQ(recent.back().candidateID, "/f11");
  EXPECT_TRUE(SuggestionEngine::recent(records, "file", 0).empty());
  EXPECT_TRUE(SuggestionEngine::recent({}, "file", 12).empty());
  EXPECT_TRUE(SuggestionEngine::recent(records, "File", 12).empty()) << "types compare exactly";
}

TEST(SuggestionEngine, recentKeepsTheGivenOrderOfEqualDates) {
  const std::vector<UsageRecord> records = {usage("/b", "file", 1, kNow),
                                            usage("/a", "file", 1, kNow),
                                            usage("/c", "file", 1, kNow + 1s)};
  EXPECT_EQ(idsOf(SuggestionEngine::recent(records, "file", 5)),
            (std::vector<std::string>{"/c", "/b", "/a"}));
}

TEST(SuggestionEngine, frequentHalvesTheWeightOfUseEveryTwoWeeks) {
  const std::vector<UsageRecord> records = {
      usage("Mail", "application", 10, kNow - 14 * 24h),  // ln 11 / 2 ≈ 1.199
      usage("Notes", "application", 3, kNow - 1s),        // ln 4 ≈ 1.386
      usage("Maps", "application", 1, kNow),              // ln 2 ≈ 0.693
      usage("Xcode", "application", 100, kNow),
      usage("/f", "file", 100, kNow),
      usage("Music", "application", 3, kNow + 24h),  // in the future: counts as now, ln 4
  };
  EXPECT_EQ(idsOf(SuggestionEngine::frequent(records, "application", 12, {"Xcode"}, kNow)),
            (std::vector<std::string>{"Music", "Notes", "Mail", "Maps"}));
  EXPECT_EQ(idsOf(SuggestionEngine::frequent(records, "application", 1, {}, kNow)),
            (std::vector<std::string>{"Xcode"}));
}

struct PhraseCase {
  const char* name;
  std::chrono::seconds ago;
  const char* phrase;
};

class SuggestionOpenedPhrase : public testing::TestWithParam<PhraseCase> {};

TEST_P(SuggestionOpenedPhrase, wordsHowLongAgo) {
  EXPECT_EQ(SuggestionEngine::openedPhrase(kNow - GetParam().ago, kNow), GetParam().phrase);
}

INSTANTIATE_TEST_SUITE_P(
    SuggestionEngine, SuggestionOpenedPhrase,
    testing::Values(PhraseCase{"under90Seconds", 89s, "opened just now"},
                    PhraseCase{"at90Seconds", 90s, "opened 1 min ago"},
                    PhraseCase{"lastMinuteOfTheHour", 59min + 59s, "opened 59 min ago"},
                    PhraseCase{"anHour", 1h, "opened 1 h ago"},
                    PhraseCase{"lastHourOfTheDay", 23h + 59min, "opened 23 h ago"},
                    PhraseCase{"aDay", 24h, "opened yesterday"},
                    PhraseCase{"justUnderTwoDays", 48h - 1s, "opened yesterday"},
                    PhraseCase{"twoDays", 48h, "opened 2 days ago"},
                    PhraseCase{"future", -10min, "opened just now"}),
    rowName);

}  // namespace
}  // namespace mivora
