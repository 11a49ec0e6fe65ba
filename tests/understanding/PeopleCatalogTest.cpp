#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/understanding/planning/LivePeopleCatalog.h"
#include "core/understanding/planning/OnDevicePlanner.h"
#include "core/understanding/planning/QueryPlanner.h"
#include "platform/fake/FakeLanguageModelService.h"

namespace mivora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LivePeopleCatalog, servesThePeopleLastHandedToThePlanner) {
  QueryPlanner planner(
      std::make_shared<OnDevicePlanner>(std::make_shared<FakeLanguageModelService>(false)),
      [] { return false; }, std::make_shared<ManualClock>());
  const LivePeopleCatalog catalog(planner);
  EXPECT_THAT(catalog.people(), IsEmpty()) << "nobody is known before mail hands people over";

  planner.setKnownPeople({"Ada Lovelace", "Grace Hopper"});
  EXPECT_THAT(catalog.people(), ElementsAre("Ada Lovelace", "Grace Hopper"));
  planner.setKnownPeople({"Alan Turing"});
  EXPECT_THAT(catalog.people(), ElementsAre("Alan Turing"));
}

}  // namespace
}  // namespace mivora
