#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <string>
#include <vector>

#include "NamedRows.h"
#include "platform/linux/XattrFolderTags.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

struct ParseCase {
  const char* name;
  std::string value;
  std::vector<std::string> expected;
};

const ParseCase kParseCases[] = {
    {"commaSeparatedNames", "work,clients", {"work", "clients"}},
    {"spacesAroundNamesTrimmed", " work , deep focus ", {"work", "deep focus"}},
    {"emptyNamesDropped", ",work,,", {"work"}},
    {"trailingNulIgnored", std::string("work\0", 5), {"work"}},
    {"emptyValueGivesNone", "", {}},
};

class XattrFolderTagsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XattrFolderTagsParseTest, splitsTheAttributeValue) {
  EXPECT_EQ(XattrFolderTags::parse(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, XattrFolderTagsParseTest, ::testing::ValuesIn(kParseCases),
                         rowName);

TEST(XattrFolderTagsTest, readsTheTagsOfAFolderAndNoneWhereNoneAreSet) {
  const storetest::ScratchFolder folder;
  const std::string value = "project,rust";
  if (setxattr(folder.path().c_str(), "user.xdg.tags", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes";
  }
  const XattrFolderTags tags;
  EXPECT_EQ(tags.tags(folder.path()), (std::vector<std::string>{"project", "rust"}));
  EXPECT_TRUE(tags.tags(folder.folder("untagged")).empty());
  EXPECT_TRUE(tags.tags(folder / "absent").empty());
}

}  // namespace
}  // namespace mivora
