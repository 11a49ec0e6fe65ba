#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "NamedRows.h"
#include "core/diagnostics/LiveEvalArguments.h"

namespace mivora::LiveEval {
namespace {

using mivora::PrintTo;

struct ArgumentsCase {
  const char* name;
  std::vector<const char*> argv;
  std::optional<Paths> expected;
};

class ArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentsTest, findsThePathsAfterTheFirstOption) {
  EXPECT_EQ(arguments(GetParam().argv), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"noOption", {"orvanta"}, std::nullopt},
        ArgumentsCase{"onlyOnePathAfterTheOption", {"orvanta", "--live-eval", "/in"}, std::nullopt},
        ArgumentsCase{"twoPaths", {"orvanta", "--live-eval", "/in", "/out"}, Paths{"/in", "/out"}},
        ArgumentsCase{"optionAnywhereLaterArgumentsIgnored",
                      {"orvanta", "-v", "--live-eval", "/in", "/out", "/extra"},
                      Paths{"/in", "/out"}},
        ArgumentsCase{"laterOccurrenceNotLookedAt",
                      {"orvanta", "--live-eval", "/in", "--live-eval"},
                      Paths{"/in", std::filesystem::current_path() / "--live-eval"}},
        ArgumentsCase{"firstOccurrenceShortOfPaths", {"orvanta", "/a", "--live-eval", "/in"},
                      std::nullopt}),
    rowName);

TEST(ArgumentsPathsTest, relativePathsAreTakenFromTheCurrentFolder) {
  const std::vector<const char*> argv = {"orvanta", "--live-eval", "queries.jsonl", "out/r.json"};
  const auto paths = arguments(argv);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->input, std::filesystem::current_path() / "queries.jsonl");
  EXPECT_EQ(paths->output, std::filesystem::current_path() / "out/r.json");
}

}  // namespace
}  // namespace mivora::LiveEval
