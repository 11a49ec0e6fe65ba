#include <gtest/gtest.h>

#include <string>

#include "core/ranking/CostLimitedCache.h"

namespace mivora {
namespace {

TEST(CostLimitedCache, dropsTheLeastRecentlyUsedEntriesToStayWithinItsLimit) {
  CostLimitedCache<std::string, int> cache(/*totalCostLimit=*/10);
  cache.insert("a", 1, 4);
  cache.insert("b", 2, 4);
  EXPECT_EQ(cache.find("a"), 1);  // "b" is now the least recently used
  cache.insert("c", 3, 4);

  EXPECT_EQ(cache.find("b"), std::nullopt);
  EXPECT_EQ(cache.find("a"), 1);
  EXPECT_EQ(cache.find("c"), 3);
  EXPECT_EQ(cache.totalCost(), 8u);
}

TEST(CostLimitedCache, replacingAnEntryReplacesItsCostAndOversizedValuesAreNotKept) {
  CostLimitedCache<std::string, int> cache(/*totalCostLimit=*/10);
  cache.insert("a", 1, 6);
  cache.insert("a", 2, 3);
  EXPECT_EQ(cache.find("a"), 2);
  EXPECT_EQ(cache.totalCost(), 3u);

  cache.insert("huge", 9, 11);
  EXPECT_EQ(cache.find("huge"), std::nullopt);
  EXPECT_EQ(cache.find("a"), 2) << "an oversized value evicts nothing";

  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.totalCost(), 0u);
}

}  // namespace
}  // namespace mivora
