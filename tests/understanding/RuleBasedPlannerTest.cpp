#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/understanding/RuleBasedPlanner.h"

namespace mivora {
namespace {

constexpr auto rowName = [](const auto& info) { return std::string(info.param.name); };

struct IdentifierCase {
  const char* name;
  const char* token;
  bool identifier;
  friend std::ostream& operator<<(std::ostream& out, const IdentifierCase& row) {
    return out << row.name;
  }
};

class LooksLikeIdentifier : public testing::TestWithParam<IdentifierCase> {};

TEST_P(LooksLikeIdentifier, acceptsCodeNamesAndNotWords) {
  EXPECT_EQ(RuleBasedPlanner::looksLikeIdentifier(GetParam().token), GetParam().identifier);
}

INSTANTIATE_TEST_SUITE_P(
    RuleBasedPlanner, LooksLikeIdentifier,
    testing::Values(IdentifierCase{"LowerCamelCase", "getUserName", true},
                    IdentifierCase{"SnakeCase", "parse_date", true},
                    IdentifierCase{"SnakeCaseWithUnicodeLetters", "caf\u00E9_menu", true},
                    IdentifierCase{"Call", "render()", true},
                    IdentifierCase{"UpperCamelCaseWithThreeHumps", "UserAccountStore", true},
                    IdentifierCase{"UpperCamelCaseWithTwoHumps", "JavaScript", false},
                    IdentifierCase{"AcronymHumpsDoNotCount", "XMLHttpRequest", false},
                    IdentifierCase{"UpperSnakeCase", "MAX_SIZE", false},
                    IdentifierCase{"BracketsWithoutCall", "(render)", false},
                    IdentifierCase{"ShortCall", "foo()", false},
                    IdentifierCase{"ShortCamelCase", "getX", false},
                    IdentifierCase{"OneLowerLetterBeforeTheHump", "iPhoneCase", false},
                    IdentifierCase{"UpperAfterTheHump", "getHTTP", false},
                    IdentifierCase{"StartsWithADigit", "2fast_x", false},
                    IdentifierCase{"Hyphen", "report-v2", false},
                    IdentifierCase{"CapitalisedWord", "Report", false},
                    IdentifierCase{"PlainWord", "budget", false}),
    rowName);

}  // namespace
}  // namespace mivora
