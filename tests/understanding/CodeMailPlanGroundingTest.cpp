#include <gtest/gtest.h>

#include "core/understanding/planning/CodeMailPlanGrounding.h"

namespace mivora {
namespace {

using codemail::PlanGrounding;
using Strings = std::vector<std::string>;

QueryPlan planFor(QueryPlan::Source source, Strings people = {}) {
  QueryPlan plan;
  plan.source = source;
  plan.people = std::move(people);
  return plan;
}

QueryPlan proposalOf(Strings people) {
  QueryPlan plan;
  plan.people = std::move(people);
  return plan;
}

TEST(CodeMailPlanGrounding, peopleAreTakenOnlyWhenTheQueryNamesThem) {
  struct Case {
    Strings rules;
    Strings proposed;
    std::string query;
    Strings people;
  };
  const std::vector<Case> cases = {
      {{"anna"}, {"Anna Smith"}, "mail from anna smith", {"Anna Smith"}},
      {{"anna"}, {"Anna Smith"}, "mail from anna", {"anna"}},
      {{}, {"Bob"}, "mail from bobby", {}},
      {{}, {"Bobby"}, "mail from bob", {}},
      {{}, {"Auth"}, "mail about authentication", {"Auth"}},
      {{}, {"Mail", "me", "Swift", "my screenshots"}, "mail me swift my screenshots", {}},
      {{"dana"}, {"DANA"}, "mail from dana", {"dana"}},
  };
  for (const Case& c : cases) {
    const QueryPlan merged =
        PlanGrounding::merge(planFor(QueryPlan::Source::mail, c.rules), proposalOf(c.proposed), c.query);
    EXPECT_EQ(merged.people, c.people) << c.query;
  }
  const QueryPlan files = planFor(QueryPlan::Source::files);
  EXPECT_EQ(PlanGrounding::merge(files, proposalOf({"Anna"}), "files from anna"), files);
  EXPECT_EQ(PlanGrounding::merge(files, std::nullopt, "files from anna"), files);
}

TEST(CodeMailPlanGrounding, codeVocabularyIsFilteredAndCapped) {
  QueryPlan rules = planFor(QueryPlan::Source::code);
  rules.relatedTerms = {"old"};
  QueryPlan model;
  model.relatedTerms = {" Token ", "signIn", "sign in", "ab", "handler", "abcdefghijklmnopqrstu"};
  EXPECT_EQ(PlanGrounding::merge(rules, model, "function that signs users in").relatedTerms,
            (Strings{"token", "signin"}));

  model.relatedTerms = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot",
                        "golf", "hotel", "india", "juliet", "kilo", "lima"};
  EXPECT_EQ(PlanGrounding::merge(rules, model, "").relatedTerms.size(), 8u);
  EXPECT_TRUE(PlanGrounding::merge(rules, QueryPlan{}, "x").relatedTerms.empty());
}

TEST(CodeMailPlanGrounding, conceptAndUsagesFollowTheQuery) {
  QueryPlan model;
  model.conceptText = "Parse Dates";
  model.wantsUsages = true;
  const QueryPlan rules = planFor(QueryPlan::Source::code);
  const QueryPlan merged = PlanGrounding::merge(rules, model, "where do we parse dates");
  EXPECT_EQ(merged.conceptText, "parse dates");
  EXPECT_TRUE(merged.wantsUsages);
  const QueryPlan noCue = PlanGrounding::merge(rules, model, "code that parses dates");
  EXPECT_FALSE(noCue.wantsUsages);
  QueryPlan withSymbol = rules;
  withSymbol.symbol = "parse_date";
  EXPECT_EQ(PlanGrounding::merge(withSymbol, model, "where is parse dates").conceptText, "");
}

}  // namespace
}  // namespace mivora
