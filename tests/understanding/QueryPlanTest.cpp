#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "NamedRows.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {
namespace {

using Source = QueryPlan::Source;

struct SourceCase {
  const char* name;
  Source source;
  bool specialised;
  bool code;
  bool mail;
};

class PlanSource : public testing::TestWithParam<SourceCase> {};

TEST_P(PlanSource, decidesWhetherThePlanHasItsOwnAnswer) {
  QueryPlan plan;
  plan.source = GetParam().source;
  EXPECT_EQ(plan.isSpecialised(), GetParam().specialised);
  EXPECT_EQ(plan.isCodeQuery(), GetParam().code);
  EXPECT_EQ(plan.isMailQuery(), GetParam().mail);
}

INSTANTIATE_TEST_SUITE_P(
    QueryPlan, PlanSource,
    testing::Values(SourceCase{"Mail", Source::mail, true, false, true},
                    SourceCase{"MessagesAreNoMail", Source::messages, true, false, false},
                    SourceCase{"Files", Source::files, false, false, false},
                    SourceCase{"Code", Source::code, true, true, false},
                    SourceCase{"AnyIsTheDefault", Source::any, false, false, false}),
    rowName);

TEST(QueryPlan, defaultPlanAsksAnySourceForAnything) {
  const QueryPlan plan;
  EXPECT_EQ(plan.source, Source::any);
  EXPECT_EQ(plan.wants, QueryPlan::Wants::any);
  EXPECT_EQ(plan.codeKind, QueryPlan::CodeKind::any);
  EXPECT_FALSE(plan.isSpecialised());
}

TEST(QueryPlan, orderOfPeopleTakesPartInEquality) {
  const QueryPlan first{.people = {"Ann Lee", "Bob"}};
  const QueryPlan second{.people = {"Bob", "Ann Lee"}};
  EXPECT_NE(first, second);
  EXPECT_EQ(first, (QueryPlan{.people = {"Ann Lee", "Bob"}}));
}

TEST(QueryPlan, absentSymbolDiffersFromAnEmptyOne) {
  EXPECT_NE(QueryPlan{}, (QueryPlan{.symbol = ""}));
}

TEST(QueryPlan, enumerationsReadOnlyTheirExactCaseNames) {
  EXPECT_EQ(enumFromString<Source>("messages"), Source::messages);
  EXPECT_EQ(enumFromString<QueryPlan::Wants>("screenshot"), QueryPlan::Wants::screenshot);
  EXPECT_EQ(enumFromString<QueryPlan::CodeKind>("type"), QueryPlan::CodeKind::type);
  EXPECT_EQ(toString(QueryPlan::Wants::attachment), "attachment");
  EXPECT_EQ(enumFromString<Source>("Mail"), std::nullopt);
  EXPECT_EQ(enumFromString<QueryPlan::Wants>("pdfs"), std::nullopt);
}

}  // namespace
}  // namespace mivora
