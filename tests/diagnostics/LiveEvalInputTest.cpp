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
  EXPECT_FALSE(readInput(folder / "missing.jsonl").inputs);
  EXPECT_FALSE(readInput(folder.path()).inputs);
  EXPECT_FALSE(readInput(broken).inputs);
}

TEST(ReadInputTest, anEmptyFileHasNoQueries) {
  const storetest::ScratchFolder folder;
  const auto empty = folder.write("empty.jsonl", "");
  const auto inputs = readInput(empty).inputs;
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->empty());
}

// Lines and their bytes are counted from 1, as the line feeds part them; the first ill-formed
// sequence is the one told.
TEST(ReadInputTest, aFileThatIsNotUtf8SaysWhichLineAndByte) {
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"a stray byte opening the file", "\xFF{\"id\":\"1\",\"q\":\"a\"}\n",
       "line 1 is not UTF-8 (at byte 1 of the line)"},
      {"a lead byte without its follower on the third line",
       "{\"id\":\"1\",\"q\":\"a\"}\n\n{\"id\":\"3\",\"q\":\"\xC3(\"}\n\xFF\n",
       "line 3 is not UTF-8 (at byte 16 of the line)"},
      {"bytes, not characters, before it", "{\"q\":\"caf\xC3\xA9 \xE9t\xE9\"}\n",
       "line 1 is not UTF-8 (at byte 13 of the line)"},
      {"a carriage return parts no line", "{}\r{}\r\n\xED\xA0\x80\n",
       "line 2 is not UTF-8 (at byte 1 of the line)"},
      {"a character cut at the end of the file", "{}\n{}\n\xE2\x82",
       "line 3 is not UTF-8 (at byte 1 of the line)"},
  };
  const storetest::ScratchFolder folder;
  for (const Case& c : cases) {
    const InputFile file = readInput(folder.write("input.jsonl", c.text));
    EXPECT_FALSE(file.inputs) << c.name;
    EXPECT_EQ(file.problem, c.problem) << c.name;
  }
  EXPECT_EQ(readInput(folder / "missing.jsonl").problem, "") << "no reason the file gives";
}

}  // namespace
}  // namespace mivora::LiveEval
