#include <gtest/gtest.h>

#include <memory>

#include "core/intelligence/mail/MailIntelligence.h"
#include "core/shell/LiveCodeMailIntelligence.h"
#include "core/store/CodeChunker.h"
#include "core/understanding/planning/OnDevicePlanner.h"
#include "core/understanding/planning/QueryPlanner.h"
#include "platform/fake/FakeLanguageModelService.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeMailParts.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/linux/UserStorageFolderLister.h"
#include "store/StoreTestSupport.h"

namespace mivora {
namespace {

TEST(LiveCodeMailIntelligence, codeAnswersComeFromCodeSearchAndMailStaysEmpty) {
  auto store = std::make_shared<MivoraStore>(std::nullopt);
  IndexEntry entry = storetest::entry("/p/dates.py");
  entry.code = CodeChunker::chunks("def parse_date(text):\n    return text\n", "python", false);
  store->upsert({entry}, 1);
  QueryPlan plan;
  plan.source = QueryPlan::Source::code;
  plan.symbol = "parse_date";

  MailIntelligence mail(MailIntelligence::live(
      std::make_shared<FakeMailParts>(), std::make_shared<UserStorageFolderLister>(),
      std::make_shared<UserSettings>(std::make_shared<InMemoryDefaultsStore>(),
                                     std::make_shared<FakeLoginItemService>())));
  // No on-device model: the plans cannot be refined.
  QueryPlanner planner(
      std::make_shared<OnDevicePlanner>(std::make_shared<FakeLanguageModelService>(false)),
      [] { return true; }, std::make_shared<ManualClock>());
  LiveCodeMailIntelligence intelligence([&mail]() -> MailIntelligence& { return mail; },
                                        [&planner]() -> QueryPlanner& { return planner; });
  const auto answer = intelligence.codeAnswer(plan, {}, store);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->summary, "1 definition of parse_date");
  ASSERT_EQ(answer->candidates.size(), 1u);
  EXPECT_EQ(answer->candidates[0].id(), "codedef::/p/dates.py:1");
  EXPECT_FALSE(intelligence.codeAnswer(plan, {}, nullptr));
  EXPECT_FALSE(intelligence.mailAnswer(QueryPlan{}, SearchIntent({}), {}));
  EXPECT_FALSE(intelligence.canRefinePlans());
}

}  // namespace
}  // namespace mivora
