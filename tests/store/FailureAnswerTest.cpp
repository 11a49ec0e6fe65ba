#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>

#include "core/runtime/FailureReport.h"
#include "core/store/FailureAnswer.h"
#include "core/store/MivoraStore.h"

namespace mivora {
namespace {

constexpr auto rowName = [](const auto& info) { return std::string(info.param.name); };
// A name no store uses, so only these tests count under it.
constexpr std::string_view kTestStore = "failure answer test store";

std::uint64_t sharedCount(std::string_view component) {
  const FailureReport::Counts counts = FailureReport::shared().counts();
  const auto found = counts.find(component);
  return found == counts.end() ? 0 : found->second;
}

TEST(FailureAnswerTest, answersTheWorksResultWhenNoStatementFails) {
  const std::uint64_t before = sharedCount(kTestStore);
  EXPECT_EQ(answerFailure(kTestStore, [] { return 7; }, [] { return 0; }), 7);
  EXPECT_EQ(sharedCount(kTestStore), before);
}

struct FailureRow {
  const char* name;
  int code;
  std::uint64_t counted;
};

// A statement stopped by its search's stop token is a search replaced, not a failure.
const FailureRow kFailureRows[] = {
    {"plainError", SQLITE_ERROR, 1},
    {"busyFile", SQLITE_BUSY, 1},
    {"damagedFile", SQLITE_CORRUPT, 1},
    {"stoppedSearch", SQLITE_INTERRUPT, 0},
};

class FailureAnswerRowsTest : public testing::TestWithParam<FailureRow> {};

TEST_P(FailureAnswerRowsTest, answersInPlaceOfAFailedStatementAndCountsRealFailures) {
  const std::uint64_t before = sharedCount(kTestStore);
  const int answer = answerFailure(
      kTestStore,
      []() -> int { throw SQLiteDatabase::Failure("failed", GetParam().code); },
      [] { return -1; });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(sharedCount(kTestStore) - before, GetParam().counted);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureAnswerRowsTest, testing::ValuesIn(kFailureRows), rowName);

TEST(FailureAnswerTest, aRejectedCodeExpressionFindsNothingAndIsCountedForTheFileIndex) {
  MivoraStore store(std::nullopt);
  const std::uint64_t before = sharedCount(MivoraStore::kReportName);
  EXPECT_TRUE(store.codeMatches("\"unbalanced AND", std::nullopt, /*limit=*/5).empty());
  EXPECT_GT(sharedCount(MivoraStore::kReportName), before);
}

}  // namespace
}  // namespace mivora
