#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/understanding/planning/LivePeopleCatalog.h"
#include "core/understanding/planning/QueryPlanner.h"

namespace mivora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LivePeopleCatalog, servesThePeopleLastHandedToThePlanner) {
  QueryPlanner planner;
  const LivePeopleCatalog catalog(planner);
  EXPECT_THAT(catalog.people(), IsEmpty()) << "nobody is known before mail hands people over";

  planner.setKnownPeople({"Ada Lovelace", "Grace Hopper"});
  EXPECT_THAT(catalog.people(), ElementsAre("Ada Lovelace", "Grace Hopper"));
  planner.setKnownPeople({"Alan Turing"});
  EXPECT_THAT(catalog.people(), ElementsAre("Alan Turing"));
}

TEST(LivePeopleCatalog, readsTheProgramsPlannerByDefault) {
  QueryPlanner::shared().setKnownPeople({"Ada Lovelace"});
  EXPECT_THAT(LivePeopleCatalog().people(), ElementsAre("Ada Lovelace"));
  QueryPlanner::shared().setKnownPeople({});
}

}  // namespace
}  // namespace mivora
