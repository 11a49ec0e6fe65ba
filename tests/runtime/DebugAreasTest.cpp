#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "core/runtime/DebugAreas.h"

namespace mivora {
namespace {

// What ORVANTA_DEBUG holds, a component that notes a failure, and whether its line is written.
struct AreaRow {
  const char* name;
  const char* value;
  const char* component;
  bool covered;
};

const AreaRow kAreaRows[] = {
    {"unsetCoversNothing", "", "file index", false},
    {"allCoversEverything", "all", "python environment installer", true},
    {"oneCoversEverything", "1", "thread pool", true},
    {"allAmongOthersCoversEverything", "mail, ALL", "thread pool", true},
    {"aWordOfTheComponent", "index", "file index", true},
    {"theFirstWordOfTheComponent", "mail", "mail library", true},
    {"aListNamesEachArea", "mail,index", "file index", true},
    {"blanksAndCaseDoNotCount", " Mail , INDEX ", "mail library", true},
    {"theWholeComponentName", "thread pool", "thread pool", true},
    {"anAreaOutsideTheList", "mail,index", "thread pool", false},
    {"partOfAWordIsNoArea", "lib", "mail library", false},
    {"aHyphenatedWordIsOneWord", "fan", "fan-out", false},
    {"onlyCommas", ",, ,", "file index", false},
};

class DebugAreasTest : public testing::TestWithParam<AreaRow> {};

TEST_P(DebugAreasTest, coversTheComponentsTheValueNames) {
  const AreaRow& row = GetParam();
  EXPECT_EQ(DebugAreas::parse(row.value).covers(row.component), row.covered);
}

INSTANTIATE_TEST_SUITE_P(Rows, DebugAreasTest, testing::ValuesIn(kAreaRows), rowName);

TEST(DebugAreasTest, anEmptyValueSwitchesTheOutputOff) {
  EXPECT_TRUE(DebugAreas::parse("").coversNothing());
  EXPECT_TRUE(DebugAreas::parse(" , ").coversNothing());
  EXPECT_FALSE(DebugAreas::parse("mail").coversNothing());
  EXPECT_FALSE(DebugAreas::everything().coversNothing());
}

}  // namespace
}  // namespace mivora
