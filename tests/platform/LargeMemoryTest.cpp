#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/LargeMemory.h"

namespace mivora {
namespace {

TEST(LargeMemoryTest, aLargeBlockStartsOnAHugePageBoundarySoTheKernelCanBackItWithHugePages) {
  for (const std::size_t bytes : {std::size_t{2} << 20, (std::size_t{64} << 20) + 1}) {
    LargeBytes block = allocateLargeBytes(bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % (std::size_t{2} << 20), 0u);
    block[0] = 'a';
    block[bytes - 1] = 'z';
    EXPECT_EQ(block[bytes - 1], 'z');
  }
}

TEST(LargeMemoryTest, aContainerKeepsItsItemsWhileItGrowsFromSmallToHugeBlocks) {
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> numbers;
  for (std::uint32_t number = 0; number < 3'000'000; ++number) numbers.push_back(number);
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> copy = numbers;
  EXPECT_EQ(std::accumulate(copy.begin(), copy.end(), std::uint64_t{0}),
            std::uint64_t{3'000'000} * 2'999'999 / 2);
  EXPECT_TRUE(allocateLargeBytes(0) != nullptr);
}

}  // namespace
}  // namespace mivora
