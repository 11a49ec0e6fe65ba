#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/LargeBlocks.h"

namespace mivora {
namespace {

std::size_t mappedBytes() { return mallinfo2().hblkhd; }

// Where the blocks are kept, so the compiler leaves their allocations in place.
void* volatile block;

// In a process of its own, whose heap no other test shaped.
TEST(LargeBlocksDeathTest, aLargeBlockFreedAfterALargerOneIsStillGivenBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mapLargeBlocksApart(std::size_t{1} << 20);
        // By itself the C library would serve blocks up to this size from its heap from now on.
        block = std::malloc(std::size_t{30} << 20);
        std::memset(block, 1, 4096);
        std::free(block);
        // On a thread of its own, as pictures are decoded: its heap starts empty.
        bool mapped = false;
        bool givenBack = false;
        std::thread([&] {
          const std::size_t before = mappedBytes();
          block = std::malloc(std::size_t{8} << 20);
          std::memset(block, 1, std::size_t{8} << 20);
          mapped = mappedBytes() >= before + (std::size_t{8} << 20);
          std::free(block);
          givenBack = mappedBytes() == before;
        }).join();
        std::_Exit(mapped && givenBack ? EXIT_SUCCESS : EXIT_FAILURE);
      },
      testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace
}  // namespace mivora
