#include "core/localai/SearchProfiler.h"

#include <gtest/gtest.h>

#include "core/localai/MemoryProfiler.h"

namespace mivora {
namespace {

TEST(SearchProfilerTest, aFreshProfilerIsAllZeros) {
  SearchProfiler profiler;
  EXPECT_EQ(profiler.snapshot(), SearchDiagnosticsSnapshot{});
}

TEST(SearchProfilerTest, aColdRerankLeavesTheWarmTimeAndAWarmOneTheColdTime) {
  SearchProfiler profiler;
  profiler.recordRerank(40, 12, 8, /*isCold=*/true);
  SearchDiagnosticsSnapshot cold = profiler.snapshot();
  EXPECT_EQ(cold.coldQueryMs, 40);
  EXPECT_EQ(cold.rerankMs, 40);
  EXPECT_EQ(cold.warmQueryMs, 0);
  EXPECT_EQ(cold.candidateCount, 12);
  EXPECT_EQ(cold.batchSize, 8);

  profiler.recordRerank(7.5, 3, 2, /*isCold=*/false);
  SearchDiagnosticsSnapshot warm = profiler.snapshot();
  EXPECT_EQ(warm.coldQueryMs, 40);
  EXPECT_EQ(warm.warmQueryMs, 7.5);
  EXPECT_EQ(warm.rerankMs, 7.5);
}

TEST(SearchProfilerTest, thePeakKeepsTheLargestLoadAndResetKeepsTheMemoryFigures) {
  SearchProfiler profiler;
  profiler.recordModelLoad(300, 100, 900);
  profiler.recordModelLoad(250, 120, 700);
  profiler.recordUnload(150);
  profiler.recordCacheHit();
  profiler.recordCacheMiss();
  profiler.recordCacheMiss();
  profiler.recordCancellation();
  profiler.recordRerank(9, 4, 4, false);
  SearchDiagnosticsSnapshot loaded = profiler.snapshot();
  EXPECT_EQ(loaded.peakMemoryBytes, 900);
  EXPECT_EQ(loaded.memoryAfterLoadBytes, 700);
  EXPECT_EQ(loaded.memoryBeforeLoadBytes, 120);
  EXPECT_EQ(loaded.modelLoadMs, 250);
  EXPECT_EQ(loaded.cacheHits, 1);
  EXPECT_EQ(loaded.cacheMisses, 2);
  EXPECT_EQ(loaded.cancelledRequests, 1);

  profiler.reset();
  SearchDiagnosticsSnapshot expected;
  expected.memoryBeforeLoadBytes = 120;
  expected.memoryAfterLoadBytes = 700;
  expected.peakMemoryBytes = 900;
  expected.memoryAfterUnloadBytes = 150;
  EXPECT_EQ(profiler.snapshot(), expected);
}

TEST(MemoryProfilerTest, memoryTextCountsInBinaryUnits) {
  EXPECT_EQ(MemoryProfiler::memoryText(0), "Zero KB");
  EXPECT_EQ(MemoryProfiler::memoryText(-5), "Zero KB");
  EXPECT_EQ(MemoryProfiler::memoryText(512), "512 bytes");
  EXPECT_EQ(MemoryProfiler::memoryText(1536), "1.50 KB");
  EXPECT_EQ(MemoryProfiler::memoryText(12897485), "12.3 MB");
  EXPECT_EQ(MemoryProfiler::memoryText(160LL * 1024 * 1024), "160 MB");
  EXPECT_EQ(MemoryProfiler::memoryText(1023LL * 1024 * 1024), "1.00 GB");
  EXPECT_GT(MemoryProfiler::shared().currentResidentMemoryBytes(), 0);
}

}  // namespace
}  // namespace mivora
