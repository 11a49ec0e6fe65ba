#include "platform/FreedHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ResidentMemory.h"

namespace mivora {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// 64 MiB in blocks below the size malloc maps on its own, every sixteenth kept, so that the
// freed ones lie between kept ones and malloc cannot give them back by itself.
TEST(FreedHeapTest, freedBlocksBetweenKeptOnesAreHeldUntilGivenBack) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the count and the return are glibc's";
#endif
  constexpr std::size_t kBlock = 4000;
  constexpr std::size_t kBlocks = 64 * kMiB / kBlock;
  std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
  for (auto& block : blocks) {
    block.reset(new char[kBlock]);
    std::memset(block.get(), 1, kBlock);
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 16 != 15) blocks[i].reset();
  }
  const std::int64_t held = residentMemoryBytes();
  EXPECT_GE(freedHeapBytes(), 48 * kMiB);

  EXPECT_FALSE(returnFreedHeap(std::size_t{1} << 40));
  EXPECT_GE(freedHeapBytes(), 48 * kMiB);
  EXPECT_TRUE(returnFreedHeap(32 * kMiB));
  EXPECT_LT(residentMemoryBytes(), held - static_cast<std::int64_t>(32 * kMiB));
}

}  // namespace
}  // namespace mivora
