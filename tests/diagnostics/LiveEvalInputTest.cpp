#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/diagnostics/LiveEvalInput.h"
#include "store/ScratchFolder.h"

namespace mivora::LiveEval {
namespace {

using mivora::PrintTo;

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Input> expected;
};

class ParseInputTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseInputTest, yieldsTheQueriesOfUsableLines) {
  EXPECT_EQ(parseInput(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseInputTest,
    ::testing::Values(
        ParseCase{"lineFeeds", "{\"id\":\"1\",\"q\":\"a\"}\n{\"id\":\"2\",\"q\":\"b\"}\n",
                  {{"1", "a"}, {"2", "b"}}},
        ParseCase{"carriageReturnLineFeeds",
                  "{\"id\":\"1\",\"q\":\"a\"}\r\n{\"id\":\"2\",\"q\":\"b\"}\r\n",
                  {{"1", "a"}, {"2", "b"}}},
        ParseCase{"lastLineWithoutLineEnd", "{\"id\":\"1\",\"q\":\"a\"}\n{\"id\":\"2\",\"q\":\"b\"}",
                  {{"1", "a"}, {"2", "b"}}},
        ParseCase{"blankLinesSkipped", "\n\n{\"id\":\"1\",\"q\":\"a\"}\n\r\n  \t\n", {{"1", "a"}}},
        ParseCase{"spacesTabsAndNoBreakSpaceBeforeBrace",
                  " \t\xC2\xA0{\"id\":\"1\",\"q\":\"a\"}\xE2\x80\x83 \n", {{"1", "a"}}},
        ParseCase{"numericIdSkipped", "{\"id\":7,\"q\":\"a\"}\n{\"id\":\"8\",\"q\":\"b\"}\n",
                  {{"8", "b"}}},
        ParseCase{"missingMemberSkipped", "{\"id\":\"1\"}\n{\"q\":\"a\"}\n", {}},
        ParseCase{"notJsonSkipped", "{\"id\":\"1\",\"q\":\n{oops}\n", {}},
        ParseCase{"lineNotBeginningWithBraceSkipped", "# {\"id\":\"1\",\"q\":\"a\"}\n[1]\n", {}},
        ParseCase{"otherMembersIgnored", "{\"id\":\"1\",\"q\":\"a\",\"expect\":[\"x\"]}\n",
                  {{"1", "a"}}},
        ParseCase{"queryKeptUnchanged", "{\"id\":\"1\",\"q\":\"  invoice pdf \"}\n",
                  {{"1", "  invoice pdf "}}},
        ParseCase{"byteOrderMarkIgnored", "\xEF\xBB\xBF{\"id\":\"1\",\"q\":\"a\"}\n", {{"1", "a"}}}),
    rowName);

TEST(ReadInputTest, aMissingFileOrADirectoryOrBrokenUtf8CannotBeRead) {
  const storetest::ScratchFolder folder;
  const auto broken = folder.write("broken.jsonl", "{\"id\":\"1\",\"q\":\"\xC3(\"}\n");
  EXPECT_FALSE(readInput(folder / "missing.jsonl"));
  EXPECT_FALSE(readInput(folder.path()));
  EXPECT_FALSE(readInput(broken));
}

TEST(ReadInputTest, anEmptyFileHasNoQueries) {
  const storetest::ScratchFolder folder;
  const auto empty = folder.write("empty.jsonl", "");
  const auto inputs = readInput(empty);
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->empty());
}

}  // namespace
}  // namespace mivora::LiveEval
