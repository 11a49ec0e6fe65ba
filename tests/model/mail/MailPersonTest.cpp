#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "NamedRows.h"
#include "core/model/mail/MailPerson.h"

namespace mivora {
namespace {

struct MatchCase {
  const char* name;
  MailPerson person;
  std::string_view query;
  bool expected;
};

const MailPerson kAlice{"Alice Smith", "alice@example.com"};

class PersonMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(PersonMatches, whenEveryQueryWordMatchesANameOrAddressWord) {
  EXPECT_EQ(GetParam().person.matches(GetParam().query), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MailPerson, PersonMatches,
    testing::Values(
        MatchCase{"ByName", kAlice, "smith", true},
        MatchCase{"CaseBlind", kAlice, "SMITH", true},
        MatchCase{"ByAddressHost", kAlice, "example", true},
        MatchCase{"ByWholeAddress", {"", "Bob.Stone@mail.org"}, "bob.stone@mail.org", true},
        MatchCase{"ThreeLettersMatchABeginning", kAlice, "ali", true},
        MatchCase{"TwoLettersMatchOnlyAWholeWord", kAlice, "al", false},
        MatchCase{"TwoLetterWholeWord", {"Al Gore", ""}, "al", true},
        MatchCase{"MiddleOfAWordIsNoMatch", kAlice, "mith", false},
        MatchCase{"TwoWordsBothMatch", kAlice, "alice smi", true},
        MatchCase{"TwoWordsNeedBoth", kAlice, "alice jones", false},
        MatchCase{"AccentBlindBothWays", {"Zoë Ångström", ""}, "ZOE angström", true},
        MatchCase{"FoldedPrefix", {"Renée", ""}, "rene", true},
        MatchCase{"QueryWithoutWordsMatchesNobody", kAlice, " -- ", false},
        MatchCase{"EmptyQueryMatchesNobody", kAlice, "", false}),
    rowName);

TEST(MailPerson, displaysTheNameElseTheAddress) {
  EXPECT_EQ(kAlice.display(), "Alice Smith");
  EXPECT_EQ((MailPerson{"", "bob@example.com"}).display(), "bob@example.com");
}

}  // namespace
}  // namespace mivora
