#include "core/contextual/ContextualMivoraCapability.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/contextual/ContextualStages.h"
#include "core/understanding/QueryUnderstanding.h"
#include "model/TestSettings.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNow = dateFromSecondsSince1970(1'772'467'200);  // 2 March 2026, 16:00 UTC

std::shared_ptr<UserSettings> settingsWithSources(bool on) {
  auto settings = settingsWith();
  settings->setCalendarContextEnabled(on);
  settings->setBrowserHistoryEnabled(on);
  settings->setFilesEnabled(on);
  settings->setActivityContextEnabled(on);
  return settings;
}

// The fast plan of a query understanding of the test's own: the shipped lexicon, time words
// and routing examples, no applications or people, no model.
ContextualMivoraCapability::Planner fastPlan() {
  auto understanding = std::make_shared<QueryUnderstanding>(
      QueryAnalyzer(QueryLexicon::shared(),
                    std::make_shared<testing_support::FakeAppCatalog>(std::vector<AppEntry>{}),
                    std::make_shared<testing_support::FakePeopleCatalog>(),
                    TemporalResolver(testing_support::shippedLexicon(),
                                     testing_support::calendarIn("UTC"))),
      std::make_shared<IntentRouter>(IntentRouter::bundledExamples(), /*embedding=*/nullptr),
      /*modelPlanner=*/nullptr);
  return [understanding](std::string_view query, Date now) {
    return understanding->fastPlan(query, now);
  };
}

SearchContext contextAt(Date now, std::optional<Date> anchor = std::nullopt) {
  SearchContext context;
  context.referenceDate = now;
  context.mivoraAnchor = anchor;
  return context;
}

// What the engine was asked, and a candidate to answer with.
struct EngineCall {
  ContextualMivora question;
  std::optional<Date> anchor;
  ContextSourceOptions options;
  Date now;
};

class ContextualMivoraCapabilityTest : public ::testing::Test {
 protected:
  ContextualMivoraCapability capability(std::shared_ptr<UserSettings> settings) {
    return ContextualMivoraCapability(
        [this](const ContextualMivora& question, std::optional<Date> anchor,
               const ContextSourceOptions& options, Date now, std::stop_token) {
          calls.push_back({question, anchor, options, now});
          return ContextSearchResult{{SearchCandidate({.id = "activity-segment::1", .title = "budget-tool"})},
                                     "notice", {}, {}};
        },
        fastPlan(), [settings] { return settings; });
  }

  std::vector<EngineCall> calls;
};

TEST_F(ContextualMivoraCapabilityTest, aTextThatIsNoContextualQuestionReadsNoSource) {
  std::vector<std::string> reads;
  ContextSourceReaders readers;
  readers.segments = [&reads](auto&, auto&) {
    reads.push_back("segments");
    return std::vector<ActivitySegment>{};
  };
  readers.activity = [&reads](auto&, auto&, auto&, Date, std::stop_token) {
    reads.push_back("activity");
    return std::vector<MivoraActivity>{};
  };
  readers.files = [&reads](const SearchIntent&, std::stop_token) {
    reads.push_back("files");
    return std::vector<SearchCandidate>{};
  };
  const auto settings = settingsWithSources(true);
  const ContextualMivoraCapability capability(
      ContextualMivoraCapability::pipeline(readers, ContextualStages::make({})),
      fastPlan(), [settings] { return settings; });
  EXPECT_TRUE(capability.fetchCandidates("report.pdf", SearchIntent(SearchIntent::Arguments{}), {},
                                         contextAt(kNow), {})
                  .empty());
  EXPECT_TRUE(reads.empty());
}

TEST_F(ContextualMivoraCapabilityTest, theSourceSwitchesTheAnchorAndTheReferenceDateReachThePipeline) {
  for (const bool on : {true, false}) {
    calls.clear();
    const ContextualMivoraCapability source = capability(settingsWithSources(on));
    const auto found = source.fetchCandidates("what was I doing an hour ago",
                                              SearchIntent(SearchIntent::Arguments{}), {},
                                              contextAt(kNow, kNow - 20min), {});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].options.calendar, on);
    EXPECT_EQ(calls[0].options.browser, on);
    EXPECT_EQ(calls[0].options.files, on);
    EXPECT_EQ(calls[0].options.activity, on);
    EXPECT_EQ(calls[0].anchor, kNow - 20min);
    EXPECT_EQ(calls[0].now, kNow);
    EXPECT_EQ(calls[0].question.intent.timeRange, (DateInterval{kNow - 90min, kNow - 30min}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), "activity-segment::1");
  }
}

TEST_F(ContextualMivoraCapabilityTest, theIntentAndSlotsMakeNoDifference) {
  const ContextualMivoraCapability source = capability(settingsWithSources(true));
  SearchIntent other(SearchIntent::Arguments{.resourceType = ResourceType::window(),
                                             .keywords = {"unrelated"}});
  source.fetchCandidates("what was I doing an hour ago", SearchIntent(SearchIntent::Arguments{}),
                         {}, contextAt(kNow), {});
  source.fetchCandidates("what was I doing an hour ago", other, {{"target", "x"}},
                         contextAt(kNow), {});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].question, calls[1].question);
  EXPECT_EQ(ContextualMivoraCapability::kId, std::string("contextual_mivora"));
}

}  // namespace
}  // namespace mivora
