#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/SortedWords.h"

namespace mivora {
namespace {

TEST(SortedWordsTest, keepsEachWordAndFindsTheFirstNotLessThanAPrefix) {
  // In the order of their bytes, as words are sorted: "é" comes after every ASCII letter.
  const std::vector<std::string> sorted = {"budget", "building", "meeting", "room", "r\u00e9union"};
  const SortedWords words(sorted);
  ASSERT_EQ(words.size(), sorted.size());
  for (std::size_t place = 0; place < sorted.size(); ++place) EXPECT_EQ(words[place], sorted[place]);
  struct Row {
    std::string_view prefix;
    std::size_t place;
  };
  for (const Row& row : std::vector<Row>{
           {"", 0}, {"b", 0}, {"bui", 1}, {"c", 2}, {"r", 3}, {"ro", 3}, {"rz", 4}, {"r\u00e9", 4},
           {"\u00e9", 5}}) {
    EXPECT_EQ(words.lowerBound(row.prefix), row.place) << row.prefix;
  }
  EXPECT_TRUE(SortedWords().empty());
  EXPECT_EQ(SortedWords().lowerBound("a"), 0u);
}

}  // namespace
}  // namespace mivora
