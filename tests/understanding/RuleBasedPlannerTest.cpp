#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora {
namespace {

struct IdentifierCase {
  const char* name;
  const char* token;
  bool identifier;
};

class LooksLikeIdentifier : public testing::TestWithParam<IdentifierCase> {};

TEST_P(LooksLikeIdentifier, acceptsCodeNamesAndNotWords) {
  EXPECT_EQ(RuleBasedPlanner::looksLikeIdentifier(GetParam().token), GetParam().identifier);
}

INSTANTIATE_TEST_SUITE_P(
    RuleBasedPlanner, LooksLikeIdentifier,
    testing::Values(IdentifierCase{"LowerCamelCase", "getUserName", true},
                    IdentifierCase{"ShortLowerCamelCase", "getUser", true},
                    IdentifierCase{"CallWithFourCharacterCore", "save()", false},
                    IdentifierCase{"SnakeCase", "parse_date", true},
                    IdentifierCase{"SnakeCaseWithUnicodeLetters", "caf\u00E9_menu", true},
                    IdentifierCase{"Call", "render()", true},
                    IdentifierCase{"UpperCamelCaseWithThreeHumps", "UserProfileView", true},
                    IdentifierCase{"UpperCamelCaseWithTwoHumps", "UserProfile", false},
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

struct WordsCase {
  const char* name;
  const char* text;
  std::vector<std::string> words;
};

class PlannerWordSplitting : public testing::TestWithParam<WordsCase> {};

TEST_P(PlannerWordSplitting, keepsCodeCharactersAndStripsEndPunctuation) {
  EXPECT_EQ(RuleBasedPlanner::words(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    RuleBasedPlanner, PlannerWordSplitting,
    testing::Values(
        WordsCase{"FileNameStaysWhole", "main.rs panics", {"main.rs", "panics"}},
        WordsCase{"LanguageSigns", "C# or c++?", {"C#", "or", "c++"}},
        WordsCase{"LeadingDotStripped", "(.net) apps", {"net", "apps"}},
        WordsCase{"QuotesAndHyphensAtEndsStripped", "'O'Brien' -x- ok.", {"O'Brien", "x", "ok"}},
        WordsCase{"AtSignSlashAndBracketsSplit",
                  "ann@mail.com a/b f(x)",
                  {"ann", "mail.com", "a", "b", "f", "x"}},
        WordsCase{"UnderscoreAndDollarKept", "$total _private", {"$total", "_private"}},
        WordsCase{"CaseAndAccentsKept", "Caf\u00E9 M\u00FCller", {"Caf\u00E9", "M\u00FCller"}},
        WordsCase{"OnlyPunctuation", " ... -- ?! ", {}}),
    rowName);

std::string described(const std::optional<std::string>& text) {
  return text ? '"' + *text + '"' : "none";
}

std::string described(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const std::string& text : texts) list += '"' + text + "\" ";
  return list + "]";
}

std::string described(const QueryPlan& plan) {
  std::ostringstream out;
  out << "{people " << described(plan.people) << ", source " << toString(plan.source) << ", wants "
      << toString(plan.wants) << ", conversation " << plan.isConversation << ", language "
      << described(plan.language) << ", concept \"" << plan.conceptText << "\", symbol "
      << described(plan.symbol) << ", codeKind " << toString(plan.codeKind) << ", usages "
      << plan.wantsUsages << ", related " << described(plan.relatedTerms) << "}";
  return out.str();
}

using Source = QueryPlan::Source;
using Wants = QueryPlan::Wants;
using CodeKind = QueryPlan::CodeKind;

struct PlanCase {
  const char* name;
  const char* query;
  std::optional<Source> source;
  QueryPlan expected;
};

class RulePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(RulePlan, readsTheRequest) {
  const RuleBasedPlanner planner{.knownPeople = {"Mom", "John Smith"}};
  const QueryPlan plan = planner.plan(GetParam().query, GetParam().source);
  EXPECT_TRUE(plan == GetParam().expected)
      << "got  " << described(plan) << "\nwant " << described(GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RuleBasedPlanner, RulePlan,
    testing::Values(
        PlanCase{"NoWordsGiveTheDefaultPlanEvenForCode", " ?! ... ", Source::code, {}},
        PlanCase{"GolangNamesGo",
                 "golang channels",
                 std::nullopt,
                 {.source = Source::code, .language = "go", .conceptText = "channels"}},
        PlanCase{"GoAloneNamesNoLanguage", "go to the gym", std::nullopt, {}},
        PlanCase{"ExtensionNamesTheLanguage",
                 "main.rs panics",
                 std::nullopt,
                 {.source = Source::code, .language = "rust", .conceptText = "main.rs panics"}},
        PlanCase{"OnlyTheFirstExtensionIsTried", "report.pdf and main.py", std::nullopt, {}},
        PlanCase{"DotWithoutLettersIsNoExtension",
                 "v1.2 fix in lib.rs",
                 std::nullopt,
                 {.source = Source::code, .language = "rust", .conceptText = "v1.2 fix in lib.rs"}},
        PlanCase{"ExtensionEndsAtAWordBoundary", "notes.rs2 draft", std::nullopt, {}},
        PlanCase{"UsagesOfASymbol",
                 "who calls fetchUserData",
                 std::nullopt,
                 {.source = Source::code,
                  .wants = Wants::symbol,
                  .symbol = "fetchUserData",
                  .wantsUsages = true}},
        PlanCase{
            "StrongCodeNounPromotesToCode",
            "functions that parse dates",
            std::nullopt,
            {.source = Source::code, .conceptText = "parse dates", .codeKind = CodeKind::function}},
        PlanCase{"TwoWordsAreTooFewForPromotion", "date functions", std::nullopt, {}},
        PlanCase{"ConceptLosesConnectorsAndTheLanguageName",
                 "the function that validates the email address in swift",
                 std::nullopt,
                 {.source = Source::code,
                  .language = "swift",
                  .conceptText = "validates the email address",
                  .codeKind = CodeKind::function}},
        PlanCase{"TypeNameAfterACodeNoun",
                 "class UserProfile",
                 std::nullopt,
                 {.source = Source::code,
                  .wants = Wants::symbol,
                  .symbol = "UserProfile",
                  .codeKind = CodeKind::type}},
        PlanCase{"TypeNameWithoutACodeNounIsNoSymbol", "UserProfile settings", std::nullopt, {}},
        PlanCase{"CodeNounWithUsageWord",
                 "code using lodash",
                 std::nullopt,
                 {.source = Source::code, .conceptText = "lodash", .wantsUsages = true}},
        PlanCase{"GivenSourceWinsButLanguageStays",
                 "golang channels",
                 Source::mail,
                 {.source = Source::mail, .language = "go"}},
        PlanCase{"GivenCodeSourceTakesAConcept",
                 "parse dates",
                 Source::code,
                 {.source = Source::code, .conceptText = "parse dates"}},
        PlanCase{"MailFromAPerson",
                 "emails from John Smith about the budget",
                 std::nullopt,
                 {.people = {"John Smith"}, .source = Source::mail, .wants = Wants::email}},
        PlanCase{"KnownNameKeepsItsStoredForm",
                 "emails from john smith",
                 std::nullopt,
                 {.people = {"John Smith"}, .source = Source::mail, .wants = Wants::email}},
        PlanCase{"KnownNamesComeFirst",
                 "emails from Bob and John Smith",
                 std::nullopt,
                 {.people = {"John Smith", "Bob"}, .source = Source::mail, .wants = Wants::email}},
        PlanCase{"OneWordKnownNameNeedsAMarker",
                 "emails about mom",
                 std::nullopt,
                 {.source = Source::mail, .wants = Wants::email}},
        PlanCase{"ConversationBetweenMeAndAPerson",
                 "emails between me and Anna Lee",
                 std::nullopt,
                 {.people = {"Anna Lee"},
                  .source = Source::mail,
                  .wants = Wants::email,
                  .isConversation = true}},
        PlanCase{"MeAndAPersonInMail",
                 "mail from me and Bob",
                 std::nullopt,
                 {.people = {"Bob"},
                  .source = Source::mail,
                  .wants = Wants::email,
                  .isConversation = true}},
        PlanCase{"BetweenUsNamesNoOne", "messages between us", std::nullopt, {}},
        PlanCase{"TextsFromMom",
                 "texts from Mom",
                 std::nullopt,
                 {.people = {"Mom"}, .source = Source::messages}},
        PlanCase{
            "OneLetterNameIsIgnored", "texts from J", std::nullopt, {.source = Source::messages}},
        PlanCase{"NamesHaveAtMostThreeWords",
                 "emails from Mary Ann Lee Jones",
                 std::nullopt,
                 {.people = {"Mary Ann Lee"}, .source = Source::mail, .wants = Wants::email}},
        PlanCase{"ToDoesNotEndAName",
                 "emails from John to Mary",
                 std::nullopt,
                 {.people = {"John to Mary"}, .source = Source::mail, .wants = Wants::email}},
        PlanCase{"CueWordEndsANameBeforeItStarts",
                 "emails with attachments from Anna Lee",
                 std::nullopt,
                 {.people = {"Anna Lee"}, .source = Source::mail, .wants = Wants::attachment}},
        PlanCase{"PeopleInAConversationMakeItMail",
                 "chat between me and Anna",
                 std::nullopt,
                 {.people = {"Anna"}, .source = Source::mail, .isConversation = true}},
        PlanCase{"ScreenShotPhrase",
                 "screen shot from yesterday",
                 std::nullopt,
                 {.wants = Wants::screenshot}}),
    rowName);

}  // namespace
}  // namespace mivora
