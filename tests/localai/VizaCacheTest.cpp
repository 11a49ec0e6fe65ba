#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/localai/VizaCache.h"
#include "core/runtime/Clock.h"

namespace mivora {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

class VizaCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date(seconds(1'700'000'000)));
  VizaCache cache_{VizaCache::kSharedQueryCapacity, VizaCache::kSharedQueryTtlSeconds,
                   VizaCache::kSharedDecisionCapacity, VizaCache::kSharedDecisionTtlSeconds,
                   clock_};

  CachedDecisionEntry verdict(double score) const {
    return {.relevanceScore = score, .relationshipScore = 0, .decision = SearchAction::open,
            .timestamp = clock_->now()};
  }

  CachedQueryEntry scoredQuery() const {
    return {.intent = SearchIntent({}), .candidateIds = {"/a"}, .scores = {{"/a", 0.5}},
            .timestamp = clock_->now()};
  }

  std::optional<double> scoreOf(const std::string& query, const std::string& id) {
    const auto entry = cache_.getDecision(query, id);
    return entry ? std::optional(entry->relevanceScore) : std::nullopt;
  }
};

TEST_F(VizaCacheTest, decisionKeyIsLowerCasedQueryIdAndModelVersion) {
  cache_.storeDecision("Budget", "/home/u/Budget.xlsx", verdict(0.9));
  EXPECT_EQ(cache_.decisionKeys(),
            std::vector<std::string>{"budget::/home/u/Budget.xlsx::viza-1.0"});
}

TEST_F(VizaCacheTest, anEntryExactlyAsOldAsItsLifetimeIsServedAndOneOlderIsGone) {
  cache_.storeDecision("q", "/a", verdict(0.7));
  cache_.storeDecision("q", "/b", verdict(0.6));

  clock_->advance(seconds(1200));
  EXPECT_EQ(scoreOf("q", "/a"), 0.7);

  clock_->advance(milliseconds(500));
  EXPECT_EQ(scoreOf("q", "/a"), std::nullopt);
  EXPECT_EQ(cache_.decisionKeys(), std::vector<std::string>{"q::/b::viza-1.0"});

  // Stored again after expiring, it goes to the end of the order.
  cache_.storeDecision("q", "/a", verdict(0.8));
  EXPECT_EQ(cache_.decisionKeys(),
            (std::vector<std::string>{"q::/b::viza-1.0", "q::/a::viza-1.0"}));
}

TEST_F(VizaCacheTest, theKeyPastCapacityEvictsTheFirstStoredWhateverWasRead) {
  for (int index = 0; index < 512; ++index) {
    cache_.storeDecision("q", "/f" + std::to_string(index), verdict(0.5));
  }
  EXPECT_TRUE(scoreOf("q", "/f0"));  // reading does not protect it

  cache_.storeDecision("q", "/f512", verdict(0.5));

  EXPECT_EQ(scoreOf("q", "/f0"), std::nullopt);
  EXPECT_TRUE(scoreOf("q", "/f1"));
  EXPECT_TRUE(scoreOf("q", "/f512"));
  EXPECT_EQ(cache_.decisionKeys().size(), 512U);
  EXPECT_EQ(cache_.decisionKeys().front(), "q::/f1::viza-1.0");
}

TEST_F(VizaCacheTest, aStoredAgainKeyIsReplacedButKeepsItsPlace) {
  VizaCache small(1, 600, 2, 1200, clock_);
  small.storeDecision("q", "/first", verdict(0.1));
  small.storeDecision("q", "/second", verdict(0.2));
  small.storeDecision("q", "/first", verdict(0.9));
  EXPECT_EQ(small.getDecision("q", "/first")->relevanceScore, 0.9);

  small.storeDecision("q", "/third", verdict(0.3));

  EXPECT_EQ(small.getDecision("q", "/first"), std::nullopt);
  EXPECT_EQ(small.decisionKeys(),
            (std::vector<std::string>{"q::/second::viza-1.0", "q::/third::viza-1.0"}));
}

TEST_F(VizaCacheTest, invalidatingACandidateDropsItForEveryQueryAndKeepsLookAlikeIds) {
  cache_.storeDecision("one", "/a", verdict(0.1));
  cache_.storeDecision("one", "/ab", verdict(0.2));
  cache_.storeDecision("two", "/a", verdict(0.3));
  cache_.storeDecision("two", "/x/a", verdict(0.4));
  cache_.storeQuery("one", scoredQuery());

  cache_.invalidateCandidate("/a");

  EXPECT_EQ(cache_.decisionKeys(),
            (std::vector<std::string>{"one::/ab::viza-1.0", "two::/x/a::viza-1.0"}));
  EXPECT_TRUE(cache_.getQuery("one"));
}

TEST_F(VizaCacheTest, theQueryIsComparedWithFullLowerCasingAndTheIdExactly) {
  cache_.storeDecision("BUDGET İstanbul", "/Docs/Plan.txt", verdict(0.6));

  // Full mapping: "İ" lower-cases to "i" followed by U+0307 COMBINING DOT ABOVE.
  EXPECT_EQ(scoreOf("budget i\u0307stanbul", "/Docs/Plan.txt"), 0.6);
  EXPECT_EQ(scoreOf("Budget İSTANBUL", "/Docs/Plan.txt"), 0.6);
  EXPECT_EQ(scoreOf("budget istanbul", "/Docs/Plan.txt"), std::nullopt);
  EXPECT_EQ(scoreOf("BUDGET İstanbul", "/docs/plan.txt"), std::nullopt);
}

TEST_F(VizaCacheTest, anotherModelVersionDoesNotSeeTheVerdictsOfTheFirst) {
  cache_.storeDecision("q", "/a", verdict(0.6));
  cache_.setCurrentModelVersion("owner/standard");
  EXPECT_EQ(scoreOf("q", "/a"), std::nullopt);
  cache_.setCurrentModelVersion(std::string(VizaCache::kInitialModelVersion));
  EXPECT_EQ(scoreOf("q", "/a"), 0.6);
}

TEST_F(VizaCacheTest, queryHalfExpiresAfterItsOwnLifetime) {
  cache_.storeQuery("Budget", scoredQuery());
  EXPECT_EQ(cache_.queryKeys(), std::vector<std::string>{"budget::v1"});
  clock_->advance(seconds(600));
  ASSERT_TRUE(cache_.getQuery("BUDGET"));
  EXPECT_EQ(cache_.getQuery("budget")->scores.at("/a"), 0.5);
  clock_->advance(milliseconds(1));
  EXPECT_EQ(cache_.getQuery("budget"), std::nullopt);
  EXPECT_TRUE(cache_.queryKeys().empty());
}

TEST_F(VizaCacheTest, aNewIndexVersionEmptiesOnlyTheQueryHalf) {
  cache_.storeQuery("before", scoredQuery());
  cache_.storeDecision("before", "/a", verdict(0.4));

  cache_.incrementIndexVersion();

  EXPECT_EQ(cache_.currentIndexVersion(), 2);
  EXPECT_EQ(cache_.getQuery("before"), std::nullopt);
  EXPECT_EQ(scoreOf("before", "/a"), 0.4);
  cache_.storeQuery("after", scoredQuery());
  EXPECT_TRUE(cache_.getQuery("after"));
  EXPECT_EQ(cache_.queryKeys(), std::vector<std::string>{"after::v2"});
}

TEST_F(VizaCacheTest, invalidateAllEmptiesBothHalvesAndKeepsTheVersions) {
  cache_.storeQuery("q", scoredQuery());
  cache_.storeDecision("q", "/a", verdict(0.4));
  cache_.incrementIndexVersion();
  cache_.storeQuery("q", scoredQuery());

  cache_.invalidateAll();

  EXPECT_EQ(cache_.getQuery("q"), std::nullopt);
  EXPECT_EQ(scoreOf("q", "/a"), std::nullopt);
  EXPECT_TRUE(cache_.decisionKeys().empty());
  EXPECT_EQ(cache_.currentIndexVersion(), 2);
}

}  // namespace
}  // namespace mivora
